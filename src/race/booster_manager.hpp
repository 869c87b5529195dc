// The boost control: its press and release become the "UsingBooster" key, which every
// vehicle controller reads to spend and refill nitro.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class BoosterManager : public Component {
  public:
    void Start() override;

    // Press and release of the boost control; both act only for "Booster".
    void NitroFunction(const std::string& ButtonClick);
    void NitroFunction1(const std::string& ButtonClick);

    static void describe(TypeBuilder<BoosterManager>& t);
};

}  // namespace ardun
