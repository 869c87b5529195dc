/*
 * Registers eight service components, each under a string equal to its class name. Types and
 * strings are paired by hand, so renaming a class does not change its registered name. A further
 * component needs its own line in this function and its header included.
 */
#include "services/services.hpp"

#include "platform/core/types.hpp"
#include "services/ad_manager.hpp"
#include "services/analytics_init.hpp"
#include "services/keep_across_scenes.hpp"
#include "services/notification_manager.hpp"
#include "services/promo_app.hpp"
#include "services/show_interstitial_ad_button.hpp"
#include "services/show_rewarded_ad_button.hpp"
#include "services/xml_menu.hpp"

namespace ardun {

void registerServicesComponents() {
    registerComponent<AdManager>("AdManager");
    registerComponent<ShowInterstitialAdButton>("ShowInterstitialAdButton");
    registerComponent<ShowRewardedAdButton>("ShowRewardedAdButton");
    registerComponent<XMLMenu>("XMLMenu");
    registerComponent<PromoApp>("PromoApp");
    registerComponent<NotificationManager>("NotificationManager");
    registerComponent<AnalyticsInit>("AnalyticsInit");
    registerComponent<KeepAcrossScenes>("KeepAcrossScenes");
}

}  // namespace ardun
