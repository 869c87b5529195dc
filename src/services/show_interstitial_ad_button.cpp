/*
 * From Start on, listens to the button on its own object and passes each press to the advertising
 * manager.
 */
#include "services/show_interstitial_ad_button.hpp"

#include "platform/core/types.hpp"
#include "platform/ui/button.hpp"
#include "services/ad_manager.hpp"

namespace ardun {

void ShowInterstitialAdButton::Start() {
    if (auto* button = getComponent<ui::Button>()) {
        Ref<ShowInterstitialAdButton> self(this);
        button->addListener([self] {
            if (auto* s = self.get()) s->OnClick();
        });
    }
}

void ShowInterstitialAdButton::OnClick() {
    // The manager is looked up at each press, and a press without one does nothing.
    if (auto* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void ShowInterstitialAdButton::describe(TypeBuilder<ShowInterstitialAdButton>& t) {
    t.method("OnClick", &ShowInterstitialAdButton::OnClick);
}

}  // namespace ardun
