// The user interface: canvases with anchored rects, texts, images with fills, buttons,
// pointer events, screen-space textures, legacy screen text and the immediate-mode GUI.
//
// Each frame the presentation layer calls drawUi after the 3D pass; headless runs and tests
// ask collectUi what would be drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/runtime.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/gui.hpp"
#include "platform/ui/gui_text.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/layout_group.hpp"
#include "platform/ui/pointer_events.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_events.hpp"

namespace ardun {
class Renderer;
}  // namespace ardun

namespace ardun::ui {

// Canvas, UIRect, Text, Image, Button, PointerTrigger, RawImage, GUIText, FocusGroup,
// LayoutGroup.
void registerUiComponents();

enum class UiElementKind {
    Image,
    Text,
    RawImage,
    GUIText,
    GuiLabel,
    GuiButton,
    GuiTexture,
    FocusRing,  // around the focused item; its rect is the ring's outer edge
};

struct DrawnElement {
    std::string object;  // empty for immediate-mode records
    UiElementKind kind = UiElementKind::Image;
    ScreenRect rect;  // pixels, origin top-left
    std::string text;
    Colour color;  // tint included
    float fillAmount = 1;
};

// In draw order: legacy screen elements (raw images and screen texts outside any canvas),
// the canvases, the immediate-mode records, then the keyboard focus ring. Sets the UI screen size
// to w × h.
std::vector<DrawnElement> collectUi(Scene& scene, int width, int height);
void drawUi(Scene& scene, Renderer& renderer, int viewportWidth, int viewportHeight);
// One short line on a dark band in the bottom-left corner, over everything a scene draws:
// the game's own word to the player about itself (progress not being saved).
void drawNotice(Renderer& renderer, int viewportWidth, int viewportHeight, std::string_view text);

// Opacity of the first graphic (Image, Text, RawImage, GUIText) on an object; sets it on
// every graphic there. False / nullopt when the object has none.
std::optional<float> uiOpacity(const SceneObject& object);
bool setUiOpacity(SceneObject& object, float opacity);

}  // namespace ardun::ui
