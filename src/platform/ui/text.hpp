// A UI text element: drawn inside its rect with the canvas's scale.
#pragma once

#include <string>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun::ui {

class Text : public Component {
  public:
    std::string text;
    int fontSize = 14;  // canvas units
    Colour color = Colour::white();
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;
    bool bold = false;
    float lineSpacing = 1.0f;
    bool raycastTarget = false;  // labels let touches through to what lies below

    static void describe(TypeBuilder<Text>& t);

    // The style in pixels for a canvas scale.
    TextStyle style(float scale) const;
};

}  // namespace ardun::ui
