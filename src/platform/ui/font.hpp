// Text measuring and glyph atlases from DejaVu Sans (regular and bold).
//
// Layout works in pixels and needs only the font file, so headless runs measure and wrap
// exactly as drawn runs do. Glyphs are rasterised on demand into one single-channel atlas
// per face and pixel size; the atlas texture grows as glyphs are added.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun {
class Texture;
}  // namespace ardun

namespace ardun::ui {

struct TextStyle {
    float fontSize = 14;  // pixels per em
    bool bold = false;
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;          // break lines at spaces to fit the width
    float lineSpacing = 1.0f;  // multiple of the font's line height
};

struct LaidOutGlyph {
    char32_t codepoint = 0;
    float x = 0;  // pen position from the line's start
};

struct TextLine {
    std::vector<LaidOutGlyph> glyphs;
    float width = 0;  // trailing spaces left out
};

struct TextLayout {
    std::vector<TextLine> lines;
    int pixelSize = 0;
    float ascent = 0;       // baseline below a line's top
    float lineAdvance = 0;  // line top to next line top
    Vec2 size;              // widest line × height of all lines
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// Lines of `text` (wrapped to `maxWidth` pixels when the style wraps and maxWidth > 0).
TextLayout layoutText(std::string_view text, const TextStyle& style, float maxWidth = 0);
Vec2 measureText(std::string_view text, const TextStyle& style, float maxWidth = 0);

// Where each glyph of a layout lands in `box` (pixels), with its atlas texture and uvs.
struct GlyphQuad {
    ScreenRect rect;
    Vec2 uvMin, uvMax;
};
struct PlacedText {
    std::shared_ptr<const Texture> atlas;  // null when the font file is missing
    std::vector<GlyphQuad> quads;
};
PlacedText placeText(const TextLayout& layout, const ScreenRect& box, TextAlignment alignment,
                     bool bold);

// The DejaVu Sans file in use ("" when none was found).
const std::string& fontFilePath(bool bold);

}  // namespace ardun::ui
