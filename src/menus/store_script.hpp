// The store screen: the coin balance and what the coins buy; "Close" returns to the menu.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class StoreScript : public Component {
  public:
    // "Close"; any other name does nothing.
    void StoreFunction(const std::string& ButtonClick);

    static void describe(TypeBuilder<StoreScript>& t);
};

}  // namespace ardun
