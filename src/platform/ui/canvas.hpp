// The root of a UI tree and the anchored rectangles under it.
//
// A Canvas lays its tree out in canvas units for a reference resolution (1280 × 800) and
// scales it to the screen by the "match width or height" rule: with w and h the ratios of the
// screen's width and height to the reference's, the scale is 2^lerp(log2 w, log2 h, match).
// The default match 0.5 is the geometric mean √(w·h): a wide screen neither squeezes the
// layout to its height nor lets it spill past the sides, and a portrait screen keeps every
// element on screen at a readable size (1280 × 800 → 1, 800 × 480 → 0.62,
// 2560 × 1440 → 1.9, 800 × 1280 → 1).
// With shrinkToFit the scale is min(w, h) instead: the whole reference rectangle stays on
// screen in either orientation, for screens whose panels are laid out for it (a portrait
// 720 × 1280 gets 0.56, so a 900-unit panel still fits its width).
//
// UIRect follows the usual anchored-rect model in canvas units with y pointing up: anchors
// are fractions of the parent's rect ((0, 0) its lower-left corner), the pivot a fraction of
// the element's own rect, anchoredPosition the pivot's offset from the anchor reference
// point, sizeDelta what the size adds to the anchors' span. The object's local position
// (x, y) adds to anchoredPosition, so code and tweens that move the transform move the
// element; its local scale (x, y) scales it and its children about the pivot.
// Objects without a UIRect take their parent's rect.
#pragma once

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun::ui {

// The screen the UI is laid out for, in pixels. Headless runs keep 1280 × 800 unless told
// otherwise; drawUi sets it to the viewport each frame.
Vec2 uiScreenSize();
void setUiScreenSize(int width, int height);

// Whether the object or one of its ancestors holds a Canvas: only such objects are UI.
bool underCanvas(const SceneObject& o);

class Canvas : public Component {
  public:
    Vec2 referenceResolution{1280, 800};
    float matchWidthOrHeight = 0.5f;  // 0 width, 1 height
    bool shrinkToFit = false;         // scale so the reference rectangle fits the screen
    int sortOrder = 0;                // higher draws later, on top; ties keep scene order

    static void describe(TypeBuilder<Canvas>& t);

    // Pixels per canvas unit on a screen of this size.
    float scaleFactor(Vec2 screen) const;
    float scaleFactor() const { return scaleFactor(uiScreenSize()); }
};

class UIRect : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    static void describe(TypeBuilder<UIRect>& t);

    // The element's rect on the current screen in pixels; empty when not under a canvas.
    ScreenRect screenRect() const;
};

// One laid-out object of a UI tree, in draw order.
struct UiNode {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;  // its root canvas
    ScreenRect rect;           // pixels, origin top-left
    float scale = 1;           // pixels per canvas unit, element scale included
};

// Every active object under every active root canvas, canvases by sort order, each tree
// depth-first in hierarchy order (later siblings on top).
std::vector<UiNode> layoutUi(Scene& scene, Vec2 screen);
// The layout of one object; false when it is not under an active canvas.
bool layoutOf(const SceneObject& object, Vec2 screen, UiNode& out);

}  // namespace ardun::ui
