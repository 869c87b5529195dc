/*
 * Works out which pixel rectangles of an image stay visible at its fill amount. fillRegions
 * settles the full and empty cases first, then cuts a single rectangle for a horizontal or
 * vertical fill and leaves a radial one to radialRegions, which samples a grid and merges cells
 * into strips. Shape and texture play no part here; the caller clips what it draws to the regions.
 */
#include "platform/ui/image.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/types.hpp"

namespace ardun::ui {

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color)
        .field("shape", &Image::shape)
        .field("cornerRadius", &Image::cornerRadius)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("raycastTarget", &Image::raycastTarget);
}

namespace {

// Cells of about this many pixels approximate the radial fill's edge.
constexpr float kRadialCell = 2.0f;
constexpr int kMaxRadialCells = 64;

std::vector<ScreenRect> radialRegions(const Image& image, const ScreenRect& r, float amount) {
    // Start directions in screen coordinates (y down): bottom, right, top, left.
    static constexpr Vec2 starts[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    // An origin outside 0 to 3 takes the nearest valid entry rather than reading past the table.
    Vec2 start = starts[std::clamp(image.fillOrigin, 0, 3)];
    float startAngle = std::atan2(start.y, start.x);
    float limit = amount * 2 * kPi;
    // A width of 50 gives 25 columns of 2 pixels; a width of 400 stops at 64 columns of 6.25,
    // which bounds the work for large images.
    int cols = std::clamp(int(std::lround(r.width / kRadialCell)), 4, kMaxRadialCells);
    int rows = std::clamp(int(std::lround(r.height / kRadialCell)), 4, kMaxRadialCells);
    float cw = r.width / float(cols), ch = r.height / float(rows);
    Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    auto filled = [&](int cx, int cy) {
        Vec2 d = Vec2{r.x + (float(cx) + 0.5f) * cw, r.y + (float(cy) + 0.5f) * ch} - centre;
        // Screen y points down, so a growing atan2 turns clockwise as seen.
        float a = std::atan2(d.y, d.x) - startAngle;
        if (!image.fillClockwise) a = -a;
        // fmod keeps the sign, so a negative angle needs a full turn added before it is compared.
        // Starting at the bottom (90°) and going clockwise, a cell straight left (180°) is at 90°
        // and shows once the amount exceeds 0.25.
        a = std::fmod(a, 2 * kPi);
        if (a < 0) a += 2 * kPi;
        return a < limit;
    };
    std::vector<ScreenRect> out;
    for (int cx = 0; cx < cols; ++cx) {
        int run = -1;
        // Goes one step past the last row, where `in` is false, so that a run reaching the bottom
        // edge is closed and stored too.
        for (int cy = 0; cy <= rows; ++cy) {
            bool in = cy < rows && filled(cx, cy);
            if (in && run < 0) run = cy;
            if (!in && run >= 0) {
                out.push_back(
                    {r.x + float(cx) * cw, r.y + float(run) * ch, cw, float(cy - run) * ch});
                run = -1;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<ScreenRect> fillRegions(const Image& image, const ScreenRect& r) {
    float f = clamp01(image.fillAmount);
    if (image.fillMethod == FillMethod::None || f >= 1) return {r};
    if (f <= 0) return {};
    switch (image.fillMethod) {
        case FillMethod::Horizontal:
            // The kept part hugs the origin's side: 0.25 of a 200-pixel width from the right
            // starts at x + 150 and is 50 wide.
            if (image.fillOrigin == 1)
                return {{r.x + r.width * (1 - f), r.y, r.width * f, r.height}};
            return {{r.x, r.y, r.width * f, r.height}};
        case FillMethod::Vertical:
            if (image.fillOrigin == 1) return {{r.x, r.y, r.width, r.height * f}};
            return {{r.x, r.y + r.height * (1 - f), r.width, r.height * f}};
        case FillMethod::Radial360:
            return radialRegions(image, r, f);
        case FillMethod::None:
            break;
    }
    return {r};
}

}  // namespace ardun::ui
