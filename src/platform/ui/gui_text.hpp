// Legacy screen text: placed at a normalized screen position ((0, 0) lower-left, (1, 1)
// upper-right) with a font size in screen pixels, independent of any canvas.
#pragma once

#include <string>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun::ui {

class GUIText : public Component {
  public:
    std::string text;
    int fontSize = 16;  // pixels
    Colour color = Colour::white();
    Vec2 position{0.5f, 0.5f};
    // Which point of the text's box sits at `position`.
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool bold = false;

    static void describe(TypeBuilder<GUIText>& t);

    // The text's box on a screen of this size, pixels, origin top-left.
    ScreenRect screenRect(Vec2 screen) const;
};

}  // namespace ardun::ui
