// A screen-space texture: a picture (or a plain colour when there is none) drawn either in a
// pixel rectangle of the screen or, when that is empty, in its UI rect. Overlays such as a
// full-screen darkening are made of these, so by default they do not catch touches.
#pragma once

#include <memory>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun {
class Texture;
}  // namespace ardun

namespace ardun::ui {

class RawImage : public Component {
  public:
    Colour color = Colour::white();  // tint; its alpha is the opacity
    ScreenRect pixelRect;            // screen pixels, origin top-left; empty: the UI rect
    ScreenRect uvRect{0, 0, 1, 1};   // part of the texture shown, fractions, origin top-left
    bool raycastTarget = false;
    // CPU pixels live in the Texture, so headless runs can hold and inspect it.
    std::shared_ptr<const Texture> texture;

    static void describe(TypeBuilder<RawImage>& t);

    float opacity() const { return color.a; }
    void setOpacity(float a) { color.a = a; }
};

}  // namespace ardun::ui
