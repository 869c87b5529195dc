// The store's list of vehicles: each one's price, or "OWNED", and how far the balance is from
// the next vehicle not yet owned.
#pragma once

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class StoreShelf : public Component {
  public:
    std::vector<Ref<ui::Text>> PriceTexts;  // index 0 = vehicle 1
    std::vector<Ref<ui::Text>> Names;       // each vehicle's name, to name the next one
    Ref<ui::Text> GoalText;
    Ref<ui::Image> GoalBar;  // filled by balance / price of the next vehicle

    void Update() override;

    static void describe(TypeBuilder<StoreShelf>& t);
};

}  // namespace ardun
