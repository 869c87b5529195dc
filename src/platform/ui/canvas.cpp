/*
 * Turns a tree of anchored rectangles into pixel rectangles. Each root canvas starts a Frame
 * covering the whole screen in canvas units, childFrame derives a child's Frame from its parent's,
 * and toNode converts a finished Frame to pixels with y pointing down. layoutUi walks whole trees
 * this way for drawing, while layoutOf follows just the path from the canvas to one object and
 * reaches the same rect. The only shared state is the screen size, which screenRect reads.
 */
#include "platform/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun::ui {

// Looks at presence only: an object under a disabled canvas still counts here, though layoutOf
// refuses it.
bool underCanvas(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p->getComponent<Canvas>()) return true;
    return false;
}

namespace {

Vec2 gScreen{1280, 800};

// Local canvas units of one object: its rect, and the map from local units to the
// canvas's (element scales folded in).
struct Frame {
    // A local point p lands at offset + scale * p in canvas units. rectMin and rectSize stay
    // unscaled, so children can anchor to them before any scale is applied.
    Vec2 offset{0, 0};
    Vec2 scale{1, 1};
    Vec2 rectMin{0, 0};
    Vec2 rectSize{0, 0};
};

Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

Frame rootFrame(const Canvas& canvas, Vec2 screen) {
    float s = canvas.scaleFactor(screen);
    Frame f;
    f.rectSize = {screen.x / s, screen.y / s};
    return f;
}

Frame childFrame(const Frame& parent, const SceneObject& o) {
    auto* r = o.getComponent<UIRect>();
    if (!r) return parent;
    Vec2 aMin = parent.rectMin + mul(parent.rectSize, r->anchorMin);
    Vec2 aMax = parent.rectMin + mul(parent.rectSize, r->anchorMax);
    // With anchors 0 and 1 across a 1280-unit parent, a sizeDelta of -40 gives 1240; with equal
    // anchors the span is 0 and sizeDelta is the whole size.
    Vec2 size = aMax - aMin + r->sizeDelta;
    Vec3 local = o.transform().localPosition();
    Vec2 pivotPos =
        aMin + mul(aMax - aMin, r->pivot) + r->anchoredPosition + Vec2{local.x, local.y};
    Vec3 ls = o.transform().localScale();
    Vec2 k{ls.x, ls.y};
    Frame f;
    f.rectSize = size;
    f.rectMin = pivotPos - mul(size, r->pivot);
    // Scaling about the pivot maps p to pivot + k * (p - pivot), whose constant part is pivot - k
    // * pivot. With the pivot at 640 and k = 2 the offset is -640, so local 690 lands at 740,
    // twice as far from the pivot.
    f.offset = parent.offset + mul(parent.scale, pivotPos - mul(k, pivotPos));
    f.scale = mul(parent.scale, k);
    return f;
}

UiNode toNode(const Frame& f, SceneObject* o, Canvas* canvas, Vec2 screen) {
    float s = canvas->scaleFactor(screen);
    Vec2 a = f.offset + mul(f.scale, f.rectMin);
    Vec2 b = f.offset + mul(f.scale, f.rectMin + f.rectSize);
    // A negative element scale swaps the corners, so they are sorted to keep width and height from
    // going negative.
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    UiNode n;
    n.object = o;
    n.canvas = canvas;
    n.rect = {x0 * s, screen.y - y1 * s, (x1 - x0) * s, (y1 - y0) * s};
    n.scale = s * std::abs(f.scale.y);
    return n;
}

void walk(SceneObject& o, const Frame& parent, Canvas* canvas, Vec2 screen,
          std::vector<UiNode>& out) {
    // Returning here drops the whole subtree. A node is pushed before its children, which puts
    // parents beneath them in draw order.
    if (!o.activeInHierarchy() || o.destroyPending()) return;
    Frame f = childFrame(parent, o);
    out.push_back(toNode(f, &o, canvas, screen));
    for (auto* c : o.children()) walk(*c, f, canvas, screen, out);
}

Canvas* rootCanvasOf(const SceneObject& o) {
    // Each canvas found higher up replaces the last, so the topmost wins even when disabled, and
    // nested canvases are laid out as part of its tree.
    Canvas* root = nullptr;
    for (const SceneObject* p = &o; p; p = p->parent())
        if (auto* c = p->getComponent<Canvas>()) root = c;
    return root;
}

}  // namespace

Vec2 uiScreenSize() { return gScreen; }
void setUiScreenSize(int width, int height) {
    gScreen = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("shrinkToFit", &Canvas::shrinkToFit)
        .field("sortOrder", &Canvas::sortOrder);
}

float Canvas::scaleFactor(Vec2 screen) const {
    float rw = referenceResolution.x > 0 ? screen.x / referenceResolution.x : 1;
    // A reference side of zero or less counts as ratio 1 instead of dividing by it. On 2560 × 800
    // the ratios are 2 and 1: match 0.5 gives 2^0.5 = 1.41, shrinkToFit gives 1.
    float rh = referenceResolution.y > 0 ? screen.y / referenceResolution.y : 1;
    float m = clamp01(matchWidthOrHeight);
    float s =
        shrinkToFit ? std::min(rw, rh) : std::exp2(lerpUnclamped(std::log2(rw), std::log2(rh), m));
    // NaN fails this test as zero does, so callers can divide by the result.
    return s > 0 ? s : 1;
}

void UIRect::describe(TypeBuilder<UIRect>& t) {
    t.field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("anchoredPosition", &UIRect::anchoredPosition)
        .field("sizeDelta", &UIRect::sizeDelta);
}

ScreenRect UIRect::screenRect() const {
    UiNode n;
    return layoutOf(gameObject(), uiScreenSize(), n) ? n.rect : ScreenRect{};
}

std::vector<UiNode> layoutUi(Scene& scene, Vec2 screen) {
    std::vector<Canvas*> roots;
    for (auto* c : scene.findObjectsOfType<Canvas>())
        if (c->enabled() && rootCanvasOf(c->gameObject()) == c) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<UiNode> out;
    for (auto* c : roots) {
        SceneObject& o = c->gameObject();
        Frame f = rootFrame(*c, screen);
        // The canvas object's own node fills the screen; a UIRect on it is not consulted.
        out.push_back(toNode(f, &o, c, screen));
        for (auto* ch : o.children()) walk(*ch, f, c, screen, out);
    }
    return out;
}

bool layoutOf(const SceneObject& object, Vec2 screen, UiNode& out) {
    if (!object.activeInHierarchy()) return false;
    Canvas* canvas = rootCanvasOf(object);
    if (!canvas || !canvas->enabled()) return false;
    std::vector<const SceneObject*> chain;
    for (const SceneObject* p = &object; p != &canvas->gameObject(); p = p->parent())
        chain.push_back(p);
    Frame f = rootFrame(*canvas, screen);
    // The chain was gathered from the object upwards, but each Frame needs its parent's, so it is
    // replayed in reverse. For the canvas object itself it is empty.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) f = childFrame(f, **it);
    out = toNode(f, const_cast<SceneObject*>(&object), canvas, screen);
    return true;
}

}  // namespace ardun::ui
