// On a scene button: a press shows an interstitial ad, when one is loaded.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class ShowInterstitialAdButton : public Component {
  public:
    void Start() override;
    void OnClick();

    static void describe(TypeBuilder<ShowInterstitialAdButton>& t);
};

}  // namespace ardun
