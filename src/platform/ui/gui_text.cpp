/*
 * Exposes the screen text's fields by name and derives its pixel box from the measured size of the
 * unwrapped text.
 */
#include "platform/ui/gui_text.hpp"

#include "platform/core/types.hpp"
#include "platform/ui/font.hpp"

namespace ardun::ui {

void GUIText::describe(TypeBuilder<GUIText>& t) {
    t.field("text", &GUIText::text)
        .field("fontSize", &GUIText::fontSize)
        .field("color", &GUIText::color)
        .field("position", &GUIText::position)
        .field("alignment", &GUIText::alignment)
        .field("bold", &GUIText::bold);
}

ScreenRect GUIText::screenRect(Vec2 screen) const {
    TextStyle s;
    s.fontSize = float(fontSize > 0 ? fontSize : 16);
    s.bold = bold;
    s.wrap = false;
    Vec2 size = measureText(text, s);
    // `position` counts y upwards and pixels count downwards: on a screen 800 high, y = 0.25 lands
    // at pixel 600.
    float px = position.x * screen.x, py = (1 - position.y) * screen.y;
    return {px - size.x * alignmentX(alignment), py - size.y * alignmentY(alignment), size.x,
            size.y};
}

}  // namespace ardun::ui
