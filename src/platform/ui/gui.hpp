// The immediate-mode GUI for OnGUI callbacks: calls made during the repaint pass are
// recorded in screen pixels (origin top-left) and drawn after the canvases.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun {
class Scene;
class Texture;
}  // namespace ardun

namespace ardun::ui::gui {

using Rect = ScreenRect;

struct Style {
    int fontSize = 14;  // pixels
    Colour color = Colour::white();
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;
    bool bold = false;
};

void label(const Rect& rect, std::string_view text, const Style& style = {});
// A box with a centred caption; true in the frame a press that began on it is released
// over it (reported on the repaint pass, so once per frame).
bool button(const Rect& rect, std::string_view text);
void drawTexture(const Rect& rect, std::shared_ptr<const Texture> texture,
                 Colour tint = Colour::white());

enum class RecordKind { Label, Button, Texture };
struct Record {
    RecordKind kind = RecordKind::Label;
    Rect rect;
    std::string text;
    Style style;
    std::shared_ptr<const Texture> texture;
    Colour tint = Colour::white();
    bool held = false;  // a button the pointer holds
};

// What the last repaint pass recorded in a scene (the current one: the runtime's active
// scene, or records made with no runtime at all).
const std::vector<Record>& records(Scene& scene);
const std::vector<Record>& records();

// The primary pointer in screen pixels, fed once per frame by the UI input system (or tests).
void feedPointer(Vec2 position, bool down, bool up);

}  // namespace ardun::ui::gui
