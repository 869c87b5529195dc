/*
 * Breaks text into lines and turns them into textured quads. layoutText decodes UTF-8 and measures
 * with the font alone; placeText then aligns the lines in a box, draws glyphs not seen before into
 * an atlas and uploads the changed part once at the end. The regular and bold faces are shared by
 * all callers and keep one atlas per pixel size. If no font file is found, layout still works with
 * estimated metrics, but no quads are produced.
 */
#include "platform/ui/font.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "platform/render/texture.hpp"

// The implementation is private to this file; its unused parts stay quiet.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace ardun::ui {

namespace {

// Fixed size, so uvs handed out earlier in a frame stay valid as glyphs are added.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasHeight = 1024;
// Leaves an empty column and row after each glyph, so sampling at a quad's edge meets a blank
// pixel rather than the neighbour.
constexpr int kGlyphPadding = 1;

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // in the atlas
    // The bitmap's top-left corner relative to the pen, y downwards, so offY is negative for a
    // glyph that rises above the baseline.
    int offX = 0, offY = 0;          // from the pen on the baseline
};

struct Atlas {
    std::shared_ptr<Texture> texture;
    std::vector<std::uint8_t> pixels;
    // Glyphs are packed in rows: the pen is the next free corner, and rowHeight, the tallest glyph
    // in the row so far, tells how far down the next row starts.
    int penX = 0, penY = 0, rowHeight = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
    // The part drawn into since the texture last took the pixels (empty when x0 >= x1).
    int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
};

struct Face {
    std::string path;
    std::vector<unsigned char> data;
    // Points into data rather than copying it, so data must stay unchanged for as long as the face
    // is used.
    stbtt_fontinfo info{};
    bool loaded = false;
    std::map<int, Atlas> atlases;

    explicit Face(bool bold) {
        const char* names[] = {bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"};
        const char* dirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/",
                              "/usr/share/fonts/TTF/"};
        for (const char* d : dirs) {
            std::ifstream in(std::string(d) + names[0], std::ios::binary);
            if (!in) continue;
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The emptiness test comes first because the font library reads the header straight
            // from the buffer. A file that does not parse just moves the search to the next
            // directory.
            if (!data.empty() &&
                stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
                loaded = true;
                path = std::string(d) + names[0];
                break;
            }
        }
        if (!loaded) logLine(std::string("ui: font ") + names[0] + " not found, text is not drawn");
    }

    // Maps the em square to px, so a 20-pixel font has a 20-pixel em; its lines are spaced by
    // verticalMetrics instead.
    float scale(int px) const { return stbtt_ScaleForMappingEmToPixels(&info, float(px)); }

    // Advance from a to the next character, kerning included.
    float advance(char32_t a, char32_t next, int px) const {
        // Without a font each character gets an estimated width, 11 at 20 pixels, so boxes sized
        // from text do not collapse.
        if (!loaded) return px * 0.55f;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, int(a), &adv, &lsb);
        // A next of 0 means the line ends here, and no kerning is applied.
        int kern = next ? stbtt_GetCodepointKernAdvance(&info, int(a), int(next)) : 0;
        return (adv + kern) * scale(px);
    }

    void verticalMetrics(int px, float& ascent, float& lineHeight) const {
        if (!loaded) {
            ascent = px * 0.93f;
            lineHeight = px * 1.17f;
            return;
        }
        int a = 0, d = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &a, &d, &gap);
        ascent = a * scale(px);
        // The descent is negative below the baseline, so subtracting it adds its depth to the line
        // height.
        lineHeight = (a - d + gap) * scale(px);
    }

    Atlas& atlas(int px) {
        Atlas& at = atlases[px];
        if (!at.texture) {
            // One byte per pixel, so each pixel size in use costs 1 MiB here besides its texture.
            at.pixels.assign(size_t(kAtlasWidth) * kAtlasHeight, 0);
            at.texture = std::make_shared<Texture>(kAtlasWidth, kAtlasHeight, TextureFormat::Alpha8,
                                                   at.pixels);
        }
        return at;
    }

    const Glyph* glyph(Atlas& at, char32_t cp, int px) {
        // The returned pointer stays valid as more glyphs are added, since an unordered_map does
        // not move its elements when it grows.
        if (auto it = at.glyphs.find(cp); it != at.glyphs.end()) return &it->second;
        Glyph g;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float s = scale(px);
        stbtt_GetCodepointBitmapBox(&info, int(cp), s, s, &x0, &y0, &x1, &y1);
        g.w = x1 - x0;
        g.h = y1 - y0;
        g.offX = x0;
        g.offY = y0;
        // Blank glyphs such as the space take no room but are still stored, so they are looked up
        // only once.
        if (g.w > 0 && g.h > 0) {
            // At penX 1000 a glyph 23 wide still fits (1000 + 23 + 1 = 1024), while one 24 wide
            // starts a new row.
            if (at.penX + g.w + kGlyphPadding > kAtlasWidth) {
                at.penX = 0;
                at.penY += at.rowHeight + kGlyphPadding;
                at.rowHeight = 0;
            }
            // A glyph that finds no room is not stored, so it is tried again on its next use.
            if (at.penY + g.h + kGlyphPadding > kAtlasHeight) return nullptr;  // full: skipped
            g.x = at.penX;
            g.y = at.penY;
            // The atlas width is passed as the stride, so the glyph is drawn directly into its
            // place in the atlas.
            stbtt_MakeCodepointBitmap(&info, &at.pixels[size_t(g.y) * kAtlasWidth + g.x], g.w, g.h,
                                      kAtlasWidth, s, s, int(cp));
            at.penX += g.w + kGlyphPadding;
            at.rowHeight = std::max(at.rowHeight, g.h);
            // The first glyph after an upload starts the changed rectangle; later ones stretch it
            // to cover them all, including any old pixels between.
            if (at.dirtyX0 >= at.dirtyX1) {
                at.dirtyX0 = g.x;
                at.dirtyY0 = g.y;
                at.dirtyX1 = g.x + g.w;
                at.dirtyY1 = g.y + g.h;
            } else {
                at.dirtyX0 = std::min(at.dirtyX0, g.x);
                at.dirtyY0 = std::min(at.dirtyY0, g.y);
                at.dirtyX1 = std::max(at.dirtyX1, g.x + g.w);
                at.dirtyY1 = std::max(at.dirtyY1, g.y + g.h);
            }
        }
        return &at.glyphs.emplace(cp, g).first->second;
    }
};

Face& face(bool bold) {
    // Both faces are loaded on the first call, whichever is asked for, and live until the program
    // ends.
    static Face regular(false);
    static Face boldFace(true);
    return bold ? boldFace : regular;
}

// Rounding lets nearby sizes share an atlas: 13.6 and 14.4 both use 14. Sizes below 1, zero and
// negative included, become 1.
int pixelSizeOf(float fontSize) { return std::max(1, int(std::lround(fontSize))); }

// A no-break space is not in this list, so lines do not break at it.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

// The lead byte gives the length and top bits, and each following byte adds six more: C3 A9
// becomes (3 << 6) | 0x29 = 0xE9.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = b;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else if (b >= 0x80) {
            // A continuation byte with no lead, or a byte that cannot start a sequence.
            extra = -1;
        }
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool ok = extra >= 0 && i + size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + size_t(k)]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            // Only one byte is skipped, so decoding picks up again at the next valid character. A
            // cut-off E2 82 yields two replacement characters.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

TextLayout layoutText(std::string_view text, const TextStyle& style, float maxWidth) {
    Face& f = face(style.bold);
    TextLayout out;
    out.pixelSize = pixelSizeOf(style.fontSize);
    float lineHeight = 0;
    f.verticalMetrics(out.pixelSize, out.ascent, lineHeight);
    out.lineAdvance = lineHeight * style.lineSpacing;
    const int px = out.pixelSize;
    const bool wrap = style.wrap && maxWidth > 0;

    std::u32string all = decodeUtf8(text);
    auto emit = [&](const std::u32string& s, size_t from, size_t to) {
        TextLine line;
        float pen = 0;
        for (size_t i = from; i < to; ++i) {
            // Dropping carriage returns lets text with CRLF line ends lay out like text with plain
            // newlines.
            if (s[i] == U'\r') continue;
            line.glyphs.push_back({s[i], pen});
            pen += f.advance(s[i], i + 1 < to ? s[i + 1] : 0, px);
            // The width stops at the last visible character, so trailing spaces do not shift
            // centred or right-aligned lines.
            if (!isSpace(s[i])) line.width = pen;
        }
        out.lines.push_back(std::move(line));
    };

    size_t start = 0;
    while (true) {
        size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos) end = all.size();
        // Greedy wrap of one paragraph: break at the last space that fits, or inside a word
        // that is wider than the line by itself.
        size_t lineStart = start;
        size_t lastSpace = std::u32string::npos;
        float pen = 0;
        size_t i = lineStart;
        while (i < end) {
            char32_t c = all[i];
            float w = f.advance(c, i + 1 < end ? all[i + 1] : 0, px);
            // A space never forces a break itself; it may hang past the edge and only marks where
            // to cut.
            if (isSpace(c)) {
                lastSpace = i;
            } else if (wrap && pen + w > maxWidth && i > lineStart) {
                // With every character 10 wide and a limit of 40, "ab cd" overflows at d: the line
                // "ab" is emitted and measuring restarts at c. Requiring i > lineStart puts at
                // least one character on each line, so a very narrow box cannot loop forever.
                bool atSpace = lastSpace != std::u32string::npos;
                size_t cut = atSpace ? lastSpace : i;
                emit(all, lineStart, cut);
                lineStart = atSpace ? cut + 1 : cut;
                while (lineStart < end && isSpace(all[lineStart])) ++lineStart;
                // A space from the finished line would make the next cut fall before lineStart and
                // repeat the same text.
                lastSpace = std::u32string::npos;
                pen = 0;
                i = lineStart;
                continue;
            }
            pen += w;
            ++i;
        }
        // An empty paragraph still gives a line, so "a\n" has two lines and empty text has one.
        if (lineStart < end || lineStart == start) emit(all, lineStart, end);
        if (end >= all.size()) break;
        start = end + 1;
    }
    for (auto& l : out.lines) out.size.x = std::max(out.size.x, l.width);
    // The last line adds its full height instead of an advance: 3 lines of height 20 at spacing
    // 1.5 measure 30 * 2 + 20 = 80.
    out.size.y = out.lines.empty() ? 0 : out.lineAdvance * float(out.lines.size() - 1) + lineHeight;
    return out;
}

Vec2 measureText(std::string_view text, const TextStyle& style, float maxWidth) {
    return layoutText(text, style, maxWidth).size;
}

// bold must match the style the layout was made with, because the pen positions come from that
// face's advances.
PlacedText placeText(const TextLayout& layout, const ScreenRect& box, TextAlignment alignment,
                     bool bold) {
    Face& f = face(bold);
    PlacedText out;
    if (!f.loaded || layout.lines.empty()) return out;
    Atlas& at = f.atlas(layout.pixelSize);
    float top = box.y + (box.height - layout.size.y) * alignmentY(alignment);
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        // Each line is aligned by its own width. A line wider than the box makes the difference
        // negative and spills out according to the alignment.
        float left = box.x + (box.width - line.width) * alignmentX(alignment);
        // Baseline and glyph positions are rounded to whole pixels, so each quad, as large as its
        // bitmap, maps one texel to one pixel.
        float baseline = std::round(top + layout.ascent + layout.lineAdvance * float(li));
        for (const auto& g : line.glyphs) {
            const Glyph* gl = f.glyph(at, g.codepoint, layout.pixelSize);
            // Skips blanks as well as glyphs that found no room; the rest of the line keeps its
            // positions either way.
            if (!gl || gl->w <= 0 || gl->h <= 0) continue;
            GlyphQuad q;
            q.rect = {std::round(left + g.x) + float(gl->offX), baseline + float(gl->offY),
                      float(gl->w), float(gl->h)};
            q.uvMin = {float(gl->x) / kAtlasWidth, float(gl->y) / kAtlasHeight};
            q.uvMax = {float(gl->x + gl->w) / kAtlasWidth, float(gl->y + gl->h) / kAtlasHeight};
            out.quads.push_back(q);
        }
    }
    if (at.dirtyX0 < at.dirtyX1) {
        // Only the new glyphs' part goes to the texture, and from there to the GPU.
        at.texture->updateRegion(
            at.dirtyX0, at.dirtyY0, at.dirtyX1 - at.dirtyX0, at.dirtyY1 - at.dirtyY0,
            &at.pixels[size_t(at.dirtyY0) * kAtlasWidth + at.dirtyX0], kAtlasWidth);
        // Clearing the x range is enough to mark the rectangle empty, since glyph() tests only x
        // and then sets all four edges.
        at.dirtyX0 = at.dirtyX1 = 0;
    }
    out.atlas = at.texture;
    return out;
}

// Empty when no font could be loaded. Asking for the path loads the faces if nothing has done so
// yet.
const std::string& fontFilePath(bool bold) { return face(bold).path; }

}  // namespace ardun::ui
