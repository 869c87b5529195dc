// One entry of the cross-promotion panel: a button showing the promoted app's picture that
// opens its link.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/sprite.hpp"

namespace ardun {

namespace ui {
class Image;
}  // namespace ui

class PromoApp : public Component {
  public:
    Ref<ui::Image> _image;
    std::string _url;

    static void describe(TypeBuilder<PromoApp>& t);

    // Keeps the link, shows the picture and listens to the button on this object.
    void Setup(const ui::Sprite& sprite, const std::string& url);
    // Opens the link (web addresses only; anything else is refused with a log line).
    void OnClick();
};

}  // namespace ardun
