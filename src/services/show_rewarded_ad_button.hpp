// On a scene button: a press shows a rewarded ad, when one is loaded.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class ShowRewardedAdButton : public Component {
  public:
    void Start() override;
    void OnClick();

    static void describe(TypeBuilder<ShowRewardedAdButton>& t);
};

}  // namespace ardun
