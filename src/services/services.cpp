#include "services/services.hpp"

#include "platform/core/types.hpp"
#include "services/ad_manager.hpp"
#include "services/show_interstitial_ad_button.hpp"
#include "services/show_rewarded_ad_button.hpp"

namespace ardun {

void registerServicesComponents() {
    registerComponent<AdManager>("AdManager");
    registerComponent<ShowInterstitialAdButton>("ShowInterstitialAdButton");
    registerComponent<ShowRewardedAdButton>("ShowRewardedAdButton");
}

}  // namespace ardun
