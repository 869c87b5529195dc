// Starts the game's local analytics when its object starts: the store is opened and checked
// off the main thread, and when that is done collection is switched on, whatever the check
// found (a store that could not be opened simply records nothing).
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class AnalyticsInit : public Component {
  public:
    static void describe(TypeBuilder<AnalyticsInit>& t);
    void Start() override;
};

}  // namespace ardun
