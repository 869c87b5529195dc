/*
 * Checks how script text becomes timed input and how that input plays back. The parsing tests
 * compare the actions and errors that come out of a text, and the file test goes through loadFile
 * to pin down what is refused before parsing. The playback test hands a parsed script to an Input
 * registered with a Runtime, then runs frames and watches the script's effects through the same
 * queries that live input answers.
 */
#include "platform/input/input_script.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"

using namespace ardun;

namespace {

TEST(InputScript, ParsesEveryActionSortedByTime) {
    std::vector<InputScriptError> errors;
    auto script = InputScript::parse(R"(# drive, then stop
at 2.0 press Up
at 5.5 release up      # key names ignore case
at 6 tap 640 400

at 1 press PadStart
at 7 pointer down 10 20
at 7.5 pointer move 30.5 20
at 8 pointer up 30 20
at 9 axis Horizontal -0.5
at 9 axis Horizontal clear
at 2.0 press Escape
)",
                                     errors);
    ASSERT_TRUE(errors.empty()) << errors[0].text();
    using K = InputAction::Kind;
    struct Expected {
        double time;
        K kind;
        int line;
    };
    const Expected expected[] = {
        {1, K::PressPadButton, 6},
        {2, K::PressKey, 2},
        {2, K::PressKey, 12},
        {5.5, K::ReleaseKey, 3},
        {6, K::Tap, 4},
        {7, K::PointerPress, 7},
        {7.5, K::PointerMove, 8},
        {8, K::PointerRelease, 9},
        {9, K::SetAxis, 10},
        {9, K::ClearAxis, 11},
    };
    const auto& a = script.actions();
    // Must stop the test on a mismatch, because the loop indexes both arrays by the same i.
    ASSERT_EQ(a.size(), std::size(expected));
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].time, expected[i].time);
        EXPECT_EQ(a[i].kind, expected[i].kind);
        EXPECT_EQ(a[i].line, expected[i].line);
    }
    EXPECT_EQ(a[0].padButton, PadButton::Start);
    EXPECT_EQ(a[1].key, Key::Up);
    EXPECT_EQ(a[2].key, Key::Escape);
    EXPECT_EQ(a[3].key, Key::Up);
    EXPECT_EQ(a[4].position, Vec2(640, 400));
    EXPECT_EQ(a[6].position, Vec2(30.5f, 20));
    EXPECT_EQ(a[8].axis, "Horizontal");
    EXPECT_EQ(a[8].value, -0.5f);
}

TEST(InputScript, RejectsBadLinesWithTheirLineNumber) {
    const char* bad[] = {
        "at 1 press Upp",
        "at 1 press",
        "press Up",
        "at -1 press Up",
        "at soon press Up",
        "at 1",
        "at 1 jump",
        "at 1 tap 640",
        "at 1 tap 640 x",
        "at 1 pointer drag 1 2",
        "at 1 axis Throttle 1",
        "at 1 axis Vertical 2",
        "at 1 press Up Down",
        "at 1e999 press Up",
    };
    // One good line comes first, so bad[i] sits on line i + 2, and the final check can show that
    // errors don't discard it.
    std::string text = "at 0 press Space\n";
    for (const char* line : bad) text += std::string(line) + "\n";
    std::vector<InputScriptError> errors;
    auto script = InputScript::parse(text, errors);
    ASSERT_EQ(errors.size(), std::size(bad));
    for (size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(errors[i].line, static_cast<int>(i) + 2);
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(errors[i].text().rfind("line " + std::to_string(i + 2) + ": ", 0), 0u);
    }
    EXPECT_NE(errors[0].message.find("unknown key \"Upp\""), std::string::npos);
    EXPECT_EQ(script.actions().size(), 1u) << "good lines are kept";
}

TEST(InputScript, EveryKeyAndButtonNameReadsBack) {
    // Walks the enum by number, so a key added without a name fails here.
    for (int k = 0; k < kKeyCount; ++k) {
        Key key = static_cast<Key>(k);
        ASSERT_FALSE(keyName(key).empty()) << k;
        EXPECT_EQ(keyFromName(keyName(key)), key) << keyName(key);
    }
    for (int b = 0; b < kPadButtonCount; ++b) {
        PadButton button = static_cast<PadButton>(b);
        ASSERT_FALSE(padButtonName(button).empty()) << b;
        EXPECT_EQ(padButtonFromName(padButtonName(button)), button) << padButtonName(button);
    }
    // Alternative spellings also map to a key, while a pad button's name is not accepted as a key
    // name.
    EXPECT_EQ(keyFromName("enter"), Key::Return);
    EXPECT_EQ(keyFromName("Back"), Key::Escape);
    EXPECT_FALSE(keyFromName("PadA"));
}

// What cannot be a script is refused with one message about the file: a missing file, a
// folder, a device that never ends, a file past 1 MiB. One of exactly 1 MiB is read.
TEST(InputScript, WhatCannotBeAScriptIsAnError) {
    const std::string big = ::testing::TempDir() + "/ardun-big-input-" + std::to_string(::getpid());
    const std::string line = "at 1 press Up\n";  // 14 bytes
    // Fills the file to an exact size with whole 14-byte lines and pads the rest with '#', which
    // reads as a comment. For 1 MiB that is 74898 lines (1048572 bytes) and 4 '#'.
    const auto writeBig = [&](size_t bytes) {
        std::string text;
        while (text.size() + line.size() <= bytes) text += line;
        text += std::string(bytes - text.size(), '#');
        FILE* f = std::fopen(big.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    const std::pair<std::string, const char*> cases[] = {
        {"/nonexistent/input.txt", "cannot read input script"},
        {::testing::TempDir(), "is a folder"},
        {"/dev/zero", "longer than 1 MiB"},
        {big, "longer than 1 MiB"},
    };
    // Must be written before the loop, whose last case reads it.
    writeBig((size_t(1) << 20) + 1);
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        std::vector<InputScriptError> errors;
        EXPECT_FALSE(InputScript::loadFile(path, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].line, 0);
        EXPECT_NE(errors[0].message.find(expected), std::string::npos) << errors[0].message;
    }
    writeBig(size_t(1) << 20);
    std::vector<InputScriptError> errors;
    EXPECT_TRUE(InputScript::loadFile(big, errors));
    EXPECT_TRUE(errors.empty());
    std::remove(big.c_str());
}

// At 60 Hz, frame n (1-based) starts at unscaled time n / 60.
TEST(InputScript, PlaysOnUnscaledTimeThroughTheFrameState) {
    std::vector<InputScriptError> errors;
    auto script = InputScript::parse(
        "at 0.5 press Up\nat 1 release Up\nat 1.5 tap 640 400\nat 2 axis Vertical -1\n", errors);
    ASSERT_TRUE(errors.empty());
    Runtime rt;
    Input input;
    rt.addSystem(&input);
    // Scaled time stands still from here on, so the script can advance only on unscaled time.
    rt.setTimeScale(0);
    input.setScript(std::move(script));
    // Each variable keeps the last frame on which its edge was seen, so an edge lasting two frames
    // would give a number one too high.
    int upDown = -1, upUp = -1, pointerDown = -1, pointerUp = -1;
    // 125 frames run just past 2 s (frame 120), when the last action is due.
    for (int n = 1; n <= 125; ++n) {
        rt.runFrame(1.0f / 60);
        if (input.getKeyDown(Key::Up)) upDown = n;
        if (input.getKeyUp(Key::Up)) upUp = n;
        if (input.pointerDown()) {
            pointerDown = n;
            EXPECT_EQ(input.pointerPosition(), Vec2(640, 400));
        }
        if (input.pointerUp()) pointerUp = n;
    }
    EXPECT_EQ(upDown, 30);
    EXPECT_EQ(upUp, 60);
    EXPECT_EQ(pointerDown, 90);
    // A tap is due at one time but spans two frames: pressed on 90, released on 91.
    EXPECT_EQ(pointerUp, 91);
    EXPECT_EQ(input.getAxis("Vertical"), -1.0f);
    EXPECT_TRUE(input.scriptFinished());
}

}  // namespace
