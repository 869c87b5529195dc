/*
 * Describes the text element's fields and converts its canvas-unit font size into the pixel style
 * that text layout takes.
 */
#include "platform/ui/text.hpp"

#include "platform/core/types.hpp"

namespace ardun::ui {

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("bold", &Text::bold)
        .field("lineSpacing", &Text::lineSpacing)
        .field("raycastTarget", &Text::raycastTarget);
}

TextStyle Text::style(float scale) const {
    TextStyle s;
    // Only the font size is scaled, as line spacing is already relative: 14 at scale 1.5 gives 21
    // pixels.
    s.fontSize = float(fontSize) * scale;
    s.bold = bold;
    s.alignment = alignment;
    s.wrap = wrap;
    s.lineSpacing = lineSpacing;
    return s;
}

}  // namespace ardun::ui
