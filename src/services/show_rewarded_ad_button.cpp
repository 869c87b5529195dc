/*
 * From Start on, listens to the button on its own object and asks the advertising manager for a
 * rewarded ad at each press.
 */
#include "services/show_rewarded_ad_button.hpp"

#include "platform/core/types.hpp"
#include "platform/ui/button.hpp"
#include "services/ad_manager.hpp"

namespace ardun {

void ShowRewardedAdButton::Start() {
    if (auto* button = getComponent<ui::Button>()) {
        Ref<ShowRewardedAdButton> self(this);
        // The reference is checked at press time, in case this component is gone.
        button->addListener([self] {
            if (auto* s = self.get()) s->OnClick();
        });
    }
}

void ShowRewardedAdButton::OnClick() {
    if (auto* ads = AdManager::Instance()) ads->ShowRewarded();
}

void ShowRewardedAdButton::describe(TypeBuilder<ShowRewardedAdButton>& t) {
    t.method("OnClick", &ShowRewardedAdButton::OnClick);
}

}  // namespace ardun
