/*
 * Gathers a scene's UI into one ordered list, then either reports or draws it. gather appends from
 * back to front: screen-level graphics, canvas nodes in layoutUi's order, immediate-mode records
 * and last the focus ring. collectUi keeps just the DrawnElement of each item, while drawUi sends
 * each item to drawItem, so both see the same elements in the same order. Both set the UI screen
 * size before gathering. Items point into the scene and its record list, so they must not outlive
 * the call that gathered them. Opacity access and a standalone notice sit beside this path.
 */
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/types.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/font.hpp"

namespace ardun::ui {

void registerUiComponents() {
    registerComponent<Canvas>("Canvas");
    registerComponent<UIRect>("UIRect");
    registerComponent<Text>("Text");
    registerComponent<Image>("Image");
    registerComponent<Button>("Button");
    registerComponent<PointerTrigger>("PointerTrigger");
    registerComponent<RawImage>("RawImage");
    registerComponent<GUIText>("GUIText");
    registerComponent<LayoutGroup>("LayoutGroup");
    registerComponent<FocusGroup>("FocusGroup");
}

namespace {

// An item has either a component or a record, except the focus ring, which has neither. drawItem
// tests `record` first and otherwise casts `component` by `info.kind`, so kind and component type
// must agree.
struct Item {
    DrawnElement info;
    const Component* component = nullptr;
    const gui::Record* record = nullptr;
    float scale = 1;
};

// A button tints the graphics on its own object, not those of its children; with no button, or a
// disabled one, the factor is white.
Colour tintOf(const SceneObject& o) {
    auto* b = o.getComponent<Button>();
    return b && b->enabled() ? b->tint() : Colour::white();
}

// `legacyOnly` picks the pass: when true, RawImage and GUIText are taken; when false, Image,
// RawImage and Text. Components keep their order on the object, so a later one is drawn over an
// earlier one.
void addGraphics(const SceneObject& o, const ScreenRect& rect, float scale, bool legacyOnly,
                 Vec2 screen, std::vector<Item>& out) {
    Colour tint = tintOf(o);
    for (auto& c : o.components()) {
        if (!c->enabled()) continue;
        Item it;
        it.component = c.get();
        it.scale = scale;
        it.info.object = o.name;
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && !legacyOnly) {
            it.info.kind = UiElementKind::Image;
            it.info.rect = rect;
            it.info.color = img->color * tint;
            // Without a fill method the element is reported as full, whatever the field holds.
            it.info.fillAmount = img->fillMethod == FillMethod::None ? 1 : clamp01(img->fillAmount);
        } else if (auto* raw = dynamic_cast<const RawImage*>(c.get())) {
            it.info.kind = UiElementKind::RawImage;
            it.info.rect = raw->pixelRect.empty() ? rect : raw->pixelRect;
            it.info.color = raw->color * tint;
        } else if (auto* t = dynamic_cast<const Text*>(c.get()); t && !legacyOnly) {
            // Empty text yields no item, so collectUi does not list it either.
            if (t->text.empty()) continue;
            it.info.kind = UiElementKind::Text;
            it.info.rect = rect;
            it.info.text = t->text;
            it.info.color = t->color * tint;
        } else if (auto* g = dynamic_cast<const GUIText*>(c.get()); g && legacyOnly) {
            if (g->text.empty()) continue;
            it.info.kind = UiElementKind::GUIText;
            it.info.rect = g->screenRect(screen);
            it.info.text = g->text;
            // Screen text keeps its own colour; the button tint is not applied to it.
            it.info.color = g->color;
        } else {
            continue;
        }
        out.push_back(std::move(it));
    }
}

std::vector<Item> gather(Scene& scene, Vec2 screen) {
    std::vector<Item> out;
    ScreenRect full{0, 0, screen.x, screen.y};
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        bool inCanvas = underCanvas(*o);
        if (!inCanvas) {
            // There is no laid-out rect outside a canvas, so a RawImage with an empty pixelRect
            // covers the whole screen.
            addGraphics(*o, full, 1, true, screen, out);
        } else {
            // Screen texts ignore canvases; they belong to the legacy layer wherever they are.
            for (auto* g : o->getComponents<GUIText>())
                if (g->enabled() && !g->text.empty()) {
                    // Added before the canvas nodes, so it is drawn beneath them. The canvas pass
                    // below skips GUIText, which keeps it from being listed twice.
                    Item it;
                    it.component = g;
                    it.info = {
                        o->name, UiElementKind::GUIText, g->screenRect(screen), g->text, g->color,
                        1};
                    out.push_back(std::move(it));
                }
        }
    }
    for (const UiNode& n : layoutUi(scene, screen))
        addGraphics(*n.object, n.rect, n.scale, false, screen, out);
    for (const gui::Record& r : gui::records(scene)) {
        Item it;
        // Points into the scene's record list, so nothing may record GUI calls until the items
        // have been drawn.
        it.record = &r;
        it.info.rect = r.rect;
        it.info.text = r.text;
        switch (r.kind) {
            case gui::RecordKind::Label:
                it.info.kind = UiElementKind::GuiLabel;
                it.info.color = r.style.color;
                break;
            case gui::RecordKind::Button:
                it.info.kind = UiElementKind::GuiButton;
                it.info.color = r.style.color;
                break;
            case gui::RecordKind::Texture:
                it.info.kind = UiElementKind::GuiTexture;
                it.info.color = r.tint;
                break;
        }
        out.push_back(std::move(it));
    }
    // The focus ring of a screen beneath an input owner's tree (an ad) is not shown over it.
    auto ring = focusRing(scene);
    if (SceneObject* owner = inputOwner(); ring && owner) {
        // Climbs from the focused object towards the root. Reaching the owner, or starting on it,
        // keeps the ring; running out of parents means the object lies outside the owner's tree.
        const SceneObject* o = ring->object;
        while (o && o != owner) o = o->parent();
        if (!o) ring.reset();
    }
    if (ring) {
        Item it;
        it.info.object = ring->object->name;
        it.info.kind = UiElementKind::FocusRing;
        it.info.rect = ring->rect;
        it.info.color = ring->color;
        it.scale = ring->width;
        out.push_back(std::move(it));
    }
    return out;
}

// A white disc with a soft edge, sampled as alpha: circles and rounded corners.
const Texture& discTexture() {
    // Built on first use and then shared by all circles and rounded corners, whatever their size.
    static const Texture disc = [] {
        constexpr int n = 128;
        std::vector<std::uint8_t> px(size_t(n) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = float(x) + 0.5f - n / 2.0f, dy = float(y) + 0.5f - n / 2.0f;
                // `d` is how far the texel's centre lies inside the rim. On the rim itself the
                // alpha is 128; half a texel further in it reaches 255, and half a texel out it is
                // 0.
                float d = n / 2.0f - std::sqrt(dx * dx + dy * dy);
                px[size_t(y) * n + x] = std::uint8_t(std::lround(clamp01(d + 0.5f) * 255));
            }
        return Texture(n, n, TextureFormat::Alpha8, std::move(px));
    }();
    return disc;
}

// Draws the part of `q` inside `clip`, with its uvs cut to match.
void drawClipped(Renderer& r, Quad2D q, const ScreenRect& clip) {
    float x0 = std::max(q.x, clip.x), y0 = std::max(q.y, clip.y);
    float x1 = std::min(q.x + q.width, clip.x + clip.width);
    float y1 = std::min(q.y + q.height, clip.y + clip.height);
    // Besides skipping what lies outside the clip, this keeps the divisions by width and height
    // below from dividing by zero.
    if (x1 <= x0 || y1 <= y0 || q.width <= 0 || q.height <= 0) return;
    // Maps a pixel position back to the quad's uvs: a quad from 0 to 100 with u from 0 to 1,
    // clipped at 25, ends at u = 0.25, so the picture is cut and not squeezed.
    auto u = [&](float x) { return q.uvMin.x + (q.uvMax.x - q.uvMin.x) * (x - q.x) / q.width; };
    auto v = [&](float y) { return q.uvMin.y + (q.uvMax.y - q.uvMin.y) * (y - q.y) / q.height; };
    Quad2D c = q;
    c.x = x0;
    c.y = y0;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.uvMin = {u(x0), v(y0)};
    c.uvMax = {u(x1), v(y1)};
    r.drawQuad2D(c);
}

// Splits an image into quads before any fill is applied. A texture takes precedence over the
// shape: it is drawn as one full rectangle even when the shape is a circle.
std::vector<Quad2D> shapeQuads(const Image& img, const ScreenRect& rc, float scale, Colour col) {
    auto quad = [&](float x, float y, float w, float h, const Texture* t, Vec2 a, Vec2 b) {
        return Quad2D{x, y, w, h, t, a, b, col};
    };
    if (img.texture)
        return {quad(rc.x, rc.y, rc.width, rc.height, img.texture.get(), {0, 0}, {1, 1})};
    if (img.shape == ImageShape::Circle)
        return {quad(rc.x, rc.y, rc.width, rc.height, &discTexture(), {0, 0}, {1, 1})};
    // The radius stops at half the shorter side, so corners never overlap. A radius of 12 at scale
    // 2 asks for 24 pixels, but a 200 by 40 box gets 20; the middle band then has no height and
    // drawClipped drops it.
    float rad = img.shape == ImageShape::RoundedRect
                    ? std::min({img.cornerRadius * scale, rc.width / 2, rc.height / 2})
                    : 0;
    if (rad <= 0.5f) return {quad(rc.x, rc.y, rc.width, rc.height, nullptr, {0, 0}, {1, 1})};
    const Texture* d = &discTexture();
    float x = rc.x, y = rc.y, w = rc.width, h = rc.height;
    // Each corner shows a quarter of the disc, and the plain bars and middle band fill the rest.
    // The pieces meet without overlapping, so a translucent colour is not blended twice.
    return {
        quad(x, y, rad, rad, d, {0, 0}, {0.5f, 0.5f}),
        quad(x + w - rad, y, rad, rad, d, {0.5f, 0}, {1, 0.5f}),
        quad(x, y + h - rad, rad, rad, d, {0, 0.5f}, {0.5f, 1}),
        quad(x + w - rad, y + h - rad, rad, rad, d, {0.5f, 0.5f}, {1, 1}),
        quad(x + rad, y, w - 2 * rad, rad, nullptr, {0, 0}, {1, 1}),
        quad(x + rad, y + h - rad, w - 2 * rad, rad, nullptr, {0, 0}, {1, 1}),
        quad(x, y + rad, w, h - 2 * rad, nullptr, {0, 0}, {1, 1}),
    };
}

// Wraps at the box's width when the style asks for it. `placed` holds the atlas for the whole
// loop, since the quads carry only a raw pointer to it.
void drawText(Renderer& r, std::string_view text, const TextStyle& style, const ScreenRect& box,
              Colour col) {
    TextLayout layout = layoutText(text, style, box.width);
    PlacedText placed = placeText(layout, box, style.alignment, style.bold);
    // With no font file the text is skipped, though collectUi still lists its element.
    if (!placed.atlas) return;
    for (const auto& g : placed.quads)
        r.drawQuad2D({g.rect.x, g.rect.y, g.rect.width, g.rect.height, placed.atlas.get(), g.uvMin,
                      g.uvMax, col});
}

void drawItem(Renderer& r, const Item& it) {
    const ScreenRect& rc = it.info.rect;
    Colour col = it.info.color;
    if (it.record) {
        const gui::Record& rec = *it.record;
        TextStyle s;
        s.fontSize = float(rec.style.fontSize);
        s.bold = rec.style.bold;
        s.alignment = rec.style.alignment;
        s.wrap = rec.style.wrap;
        // Handled before the caption, which a texture record does not have. One with a null
        // texture draws nothing.
        if (rec.kind == gui::RecordKind::Texture) {
            if (rec.texture)
                r.drawQuad2D(
                    {rc.x, rc.y, rc.width, rc.height, rec.texture.get(), {0, 0}, {1, 1}, col});
            return;
        }
        if (rec.kind == gui::RecordKind::Button)
            r.drawQuad2D(
                {rc.x,
                 rc.y,
                 rc.width,
                 rc.height,
                 nullptr,
                 {0, 0},
                 {1, 1},
                 rec.held ? Colour(0.35f, 0.35f, 0.35f, 0.9f) : Colour(0.15f, 0.15f, 0.15f, 0.8f)});
        // Labels and buttons both end here; a button's box is drawn first so that its caption lies
        // on top.
        drawText(r, rec.text, s, rc, col);
        return;
    }
    switch (it.info.kind) {
        case UiElementKind::FocusRing: {
            // Four bars; the ring's width travels in the item's scale.
            const float w = it.scale;
            // The top and bottom bars take the full width and the side bars fit between them, so
            // the corners are not painted twice.
            r.drawQuad2D({rc.x, rc.y, rc.width, w, nullptr, {0, 0}, {1, 1}, col});
            r.drawQuad2D({rc.x, rc.y + rc.height - w, rc.width, w, nullptr, {0, 0}, {1, 1}, col});
            r.drawQuad2D({rc.x, rc.y + w, w, rc.height - 2 * w, nullptr, {0, 0}, {1, 1}, col});
            r.drawQuad2D({rc.x + rc.width - w,
                          rc.y + w,
                          w,
                          rc.height - 2 * w,
                          nullptr,
                          {0, 0},
                          {1, 1},
                          col});
            break;
        }
        case UiElementKind::Image: {
            auto& img = static_cast<const Image&>(*it.component);
            // Each quad of the shape is clipped to each visible region, which lets any fill
            // combine with any shape. An empty fill gives no regions and so draws nothing.
            auto regions = fillRegions(img, rc);
            for (const Quad2D& q : shapeQuads(img, rc, it.scale, col))
                for (const ScreenRect& clip : regions) drawClipped(r, q, clip);
            break;
        }
        case UiElementKind::RawImage: {
            auto& raw = static_cast<const RawImage&>(*it.component);
            const ScreenRect& uv = raw.uvRect;
            // The rectangle of fractions becomes two corners: x = 0.25 with width 0.5 shows u from
            // 0.25 to 0.75.
            r.drawQuad2D({rc.x,
                          rc.y,
                          rc.width,
                          rc.height,
                          raw.texture.get(),
                          {uv.x, uv.y},
                          {uv.x + uv.width, uv.y + uv.height},
                          col});
            break;
        }
        case UiElementKind::Text: {
            auto& t = static_cast<const Text&>(*it.component);
            drawText(r, t.text, t.style(it.scale), rc, col);
            break;
        }
        case UiElementKind::GUIText: {
            auto& g = static_cast<const GUIText&>(*it.component);
            TextStyle s;
            // The size fallback, weight and lack of wrapping must match GUIText::screenRect, which
            // measured the box; otherwise the text would not fit it.
            s.fontSize = float(g.fontSize > 0 ? g.fontSize : 16);
            s.bold = g.bold;
            s.wrap = false;
            s.alignment = g.alignment;
            drawText(r, g.text, s, rc, col);
            break;
        }
        // Immediate-mode kinds do not get this far, because their items carry a record and
        // returned above.
        default:
            break;
    }
}

// Passes the colour of each graphic component on this object to `f`, enabled or not, and leaves
// children alone. Returns false when there was none.
template <class F>
bool forGraphics(SceneObject& o, F f) {
    bool any = false;
    for (auto& c : o.components()) {
        Component* k = c.get();
        if (auto* a = dynamic_cast<Image*>(k))
            f(a->color);
        else if (auto* b = dynamic_cast<Text*>(k))
            f(b->color);
        else if (auto* d = dynamic_cast<RawImage*>(k))
            f(d->color);
        else if (auto* e = dynamic_cast<GUIText*>(k))
            f(e->color);
        else
            continue;
        any = true;
    }
    return any;
}

}  // namespace

std::vector<DrawnElement> collectUi(Scene& scene, int width, int height) {
    setUiScreenSize(width, height);
    std::vector<DrawnElement> out;
    // The gathered list is a temporary that lives until the loop ends, so its elements can be
    // moved out instead of copied.
    for (auto& it : gather(scene, uiScreenSize())) out.push_back(std::move(it.info));
    return out;
}

void drawUi(Scene& scene, Renderer& renderer, int viewportWidth, int viewportHeight) {
    setUiScreenSize(viewportWidth, viewportHeight);
    for (const Item& it : gather(scene, uiScreenSize())) drawItem(renderer, it);
}

// Gives the alpha of the object's first graphic, or nothing when it has none.
std::optional<float> uiOpacity(const SceneObject& object) {
    std::optional<float> a;
    // The cast is needed because forGraphics hands out mutable colours; this callback only reads
    // them, so the object stays unchanged.
    forGraphics(const_cast<SceneObject&>(object), [&](Colour& c) {
        if (!a) a = c.a;
    });
    return a;
}

// Gives every graphic on the object the same alpha and keeps the other channels. The value is
// stored as passed, without clamping, and the result is false when there was nothing to set.
bool setUiOpacity(SceneObject& object, float opacity) {
    return forGraphics(object, [&](Colour& c) { c.a = opacity; });
}

// Draws directly to the renderer and needs no scene, so the notice is not part of what collectUi
// reports.
void drawNotice(Renderer& renderer, int viewportWidth, int viewportHeight, std::string_view text) {
    // Sized by the shorter side, so it stays readable on a phone and small on a monitor.
    const float unit = static_cast<float>(std::min(viewportWidth, viewportHeight)) / 800.0f;
    TextStyle style;
    // A 1920 by 1080 view gives unit 1.35 and a size of 24.3; a side of 360 would give 8.1, so the
    // floor of 12 applies.
    style.fontSize = std::max(12.0f, 18.0f * unit);
    style.wrap = false;
    style.alignment = TextAlignment::MiddleLeft;
    const Vec2 size = measureText(text, style);
    const float pad = style.fontSize * 0.5f;
    // The height adds two pads while the top sits three pads plus the text above the bottom,
    // leaving one pad free below, as on the left.
    const ScreenRect band{pad, static_cast<float>(viewportHeight) - size.y - 3 * pad,
                          size.x + 2 * pad, size.y + 2 * pad};
    renderer.drawQuad2D({band.x,
                         band.y,
                         band.width,
                         band.height,
                         nullptr,
                         {0, 0},
                         {1, 1},
                         Colour{0.05f, 0.05f, 0.08f, 0.8f}});
    // The text box takes the band's full height, so MiddleLeft centres the line vertically, while
    // the inset of one pad sets the left margin.
    drawText(renderer, text, style, {band.x + pad, band.y, size.x + 1, band.height},
             Colour{1.0f, 0.82f, 0.35f, 1.0f});
}

}  // namespace ardun::ui
