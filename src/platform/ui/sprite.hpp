// A sprite: a picture made ready for display, with the part of it shown, its pivot and its
// pixels per world unit. UI images draw its texture.
#pragma once

#include <memory>

#include "platform/core/math.hpp"
#include "platform/render/image.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun {
class Texture;
}  // namespace ardun

namespace ardun::ui {

struct Sprite {
    std::shared_ptr<const Texture> texture;
    ScreenRect rect;  // pixels of the texture, origin top-left
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;

    bool empty() const { return !texture; }
    // The whole picture, pivot at its centre, 100 pixels per unit (downloaded pictures).
    static Sprite fromPicture(Image picture);
};

}  // namespace ardun::ui
