// A UI image: a solid or textured rectangle, rounded rectangle or circle, optionally filled
// only in part (health bars, gauges). Disabling the component hides it and makes it
// untouchable.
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

enum class ImageShape { Rectangle, RoundedRect, Circle };
enum class FillMethod { None, Horizontal, Vertical, Radial360 };
class Image : public Component {
  public:
    Colour color = Colour::white();
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 12;  // canvas units, for RoundedRect
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: where the sweep starts, 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool raycastTarget = true;
    // A picture (a downloaded sprite, say) drawn tinted by `color`; set by code.
    std::shared_ptr<const Texture> texture;

    static void describe(TypeBuilder<Image>& t);
};

// The parts of `rect` that a fill shows, as pixel rects (several for a radial fill, which is
// drawn as thin strips). Returns the whole rect when nothing is cut away.
std::vector<ScreenRect> fillRegions(const Image& image, const ScreenRect& rect);

}  // namespace ardun::ui

namespace ardun {

template <>
struct EnumNames<ui::ImageShape> {
    static constexpr const char* names[] = {"Rectangle", "RoundedRect", "Circle"};
};

template <>
struct EnumNames<ui::FillMethod> {
    static constexpr const char* names[] = {"None", "Horizontal", "Vertical", "Radial360"};
};

}  // namespace ardun
