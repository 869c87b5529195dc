/*
 * Follows text from font lookup to placed quads: decodeUtf8 turns bytes into code points,
 * layoutText splits a string into lines of glyphs for a TextStyle and a width, and placeText puts
 * that layout into a box on screen. Widths and heights are compared with other measurements of the
 * same style or given a tolerance, so the checks do not depend on one font's exact metrics.
 */
#include <gtest/gtest.h>

#include "platform/ui/font.hpp"

using namespace ardun;
using namespace ardun::ui;

namespace {

TEST(Text, FontFilesAreFound) {
    EXPECT_FALSE(fontFilePath(false).empty());
    EXPECT_FALSE(fontFilePath(true).empty());
}

TEST(Text, DecodesUtf8AndReplacesBrokenBytes) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80"),
              (std::u32string{U'a', U'\u00e9', U'\u20ac', U'\U0001F680'}));
    // A lead byte whose continuation is missing gives one U+FFFD, and below a stray continuation
    // byte gives one too, without swallowing the z after it.
    EXPECT_EQ(decodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(decodeUtf8("\x80z"), (std::u32string{0xFFFD, U'z'}));
}

TEST(Text, WrapsAtSpacesToFitTheWidth) {
    TextStyle s;
    s.fontSize = 20;
    const std::string story = "ruled by ZETHA and his alies you have to race them";
    Vec2 one = measureText(story, s);
    // The width is 1/2.5 of the unbroken line, so two lines cannot hold the story and at least
    // three are needed.
    TextLayout wrapped = layoutText(story, s, one.x / 2.5f);
    ASSERT_GE(wrapped.lines.size(), 3u);
    for (const auto& line : wrapped.lines) {
        EXPECT_LE(line.width, one.x / 2.5f);
        ASSERT_FALSE(line.glyphs.empty());
        EXPECT_NE(line.glyphs.front().codepoint, U' ');  // the break eats the space
    }
    EXPECT_NEAR(wrapped.size.y,
                wrapped.lineAdvance * (wrapped.lines.size() - 1) + measureText("x", s).y, 0.01);
    // Line feeds always break; without wrapping nothing else does.
    s.wrap = false;
    EXPECT_EQ(layoutText(story + "\nover the moon.", s, 50).lines.size(), 2u);
    // A word wider than the line is broken inside.
    s.wrap = true;
    TextLayout word = layoutText("ANDROMEDA", s, 40);
    EXPECT_GT(word.lines.size(), 1u);
    for (const auto& line : word.lines) EXPECT_LE(line.width, 40.0f);
    // Size scales with the font size; bold is wider.
    TextStyle big = s;
    big.fontSize = 40;
    EXPECT_NEAR(measureText("Level", big).x, 2 * measureText("Level", s).x, 1.5);
    TextStyle bold = s;
    bold.bold = true;
    EXPECT_GT(measureText("Level", bold).x, measureText("Level", s).x);
}

TEST(Text, PlacesGlyphsByAlignment) {
    TextStyle s;
    s.fontSize = 16;
    TextLayout l = layoutText("Go", s);
    const ScreenRect box{100, 100, 200, 100};
    PlacedText left = placeText(l, box, TextAlignment::UpperLeft, false);
    PlacedText mid = placeText(l, box, TextAlignment::MiddleCenter, false);
    ASSERT_EQ(left.quads.size(), 2u);
    ASSERT_TRUE(left.atlas);
    EXPECT_NEAR(left.quads[0].rect.x, 100, 3);
    EXPECT_NEAR(left.quads[0].rect.y, 100, 5);
    // Both quads hold the same glyph, so its own offset cancels and only the alignment shift is
    // left: text 20 wide in the 200 wide box would move by 90.
    EXPECT_NEAR(mid.quads[0].rect.x - left.quads[0].rect.x, (200 - l.size.x) / 2, 1);
    EXPECT_NEAR(mid.quads[0].rect.y - left.quads[0].rect.y, (100 - l.size.y) / 2, 1);
}

}  // namespace
