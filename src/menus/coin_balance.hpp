// Shows the coin balance ("TotalScore", a damaged negative one as 0) in a text, kept up to
// date every frame.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class CoinBalance : public Component {
  public:
    Ref<ui::Text> BalanceText;

    void Update() override;

    static void describe(TypeBuilder<CoinBalance>& t);
};

}  // namespace ardun
