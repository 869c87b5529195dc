/*
 * Gives a promotion entry its picture and link in Setup; a click on the button of the same object
 * then opens that link.
 */
#include "services/promo_app.hpp"

#include "platform/core/types.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"

namespace ardun {

void PromoApp::Setup(const ui::Sprite& sprite, const std::string& url) {
    _url = url;
    if (auto* image = _image.get()) image->texture = sprite.texture;
    if (auto* button = getComponent<ui::Button>()) {
        // The listener checks its reference at click time, so a click that finds the entry gone
        // does nothing.
        Ref<PromoApp> self(this);
        button->addListener([self] {
            if (auto* s = self.get()) s->OnClick();
        });
    }
}

void PromoApp::OnClick() { openUrl(_url); }

void PromoApp::describe(TypeBuilder<PromoApp>& t) {
    t.field("_image", &PromoApp::_image)
        .field("_url", &PromoApp::_url)
        .method("OnClick", &PromoApp::OnClick);
}

}  // namespace ardun
