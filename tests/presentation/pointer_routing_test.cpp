// Where a tap lands on the PointerTest scene's overlapping buttons, on two screen sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/scene_loader.hpp"
#include "platform/ui/ui.hpp"

namespace ardun {
namespace {

// Canvas units from the screen's centre, y up (Back spans x -250..50, Front -50..250, both
// y -100..100; Front's icon is at its centre, its caption at its right end).
constexpr Vec2 kBackOnly{-120, 0}, kOverlap{0, 0}, kUnderCover{-200, 0}, kIcon{100, 0},
    kCaption{200, 0}, kEmpty{0, 300};

using Tweak = std::function<void(Scene&)>;

// One tap and the click it should cause. The list of clicks is compared as a whole, so naming
// "Front" also demands that Back stays silent. An empty tweak tests false and is skipped.
struct Case {
    const char* what;
    Vec2 down, up;
    const char* clicked;  // "" for no click
    Tweak tweak = {};
};

// Switches off the image component alone; the object, its Button and its icon stay, which is why
// the icon can still click Front.
void frontImageOff(Scene& s) { s.find("Front")->getComponent<ui::Image>()->setEnabled(false); }
// The button keeps its image, so it still takes the tap from Back but reports no click.
void frontLocked(Scene& s) { s.find("Front")->getComponent<ui::Button>()->interactable = false; }

const Case kCases[] = {
    {"a tap where only Back lies", kBackOnly, kBackOnly, "Back"},
    {"a tap on the overlap clicks the upper button only", kOverlap, kOverlap, "Front"},
    {"a switched-off image lets the tap through", kUnderCover, kUnderCover, "Back"},
    {"a tap on the icon clicks the button it sits on", kIcon, kIcon, "Front"},
    {"a label lets the tap through to its button", kCaption, kCaption, "Front"},
    {"pressed on Front, released over Back alone", kOverlap, kBackOnly, ""},
    {"pressed on Back, released where Front covers it", kBackOnly, kOverlap, ""},
    {"released over empty space", kOverlap, kEmpty, ""},
    {"pressed on empty space", kEmpty, kOverlap, ""},
    {"pressed on the icon, released on Front's own face", kIcon, kOverlap, "Front"},
    {"Front's image off: the overlap is Back's", kOverlap, kOverlap, "Back", frontImageOff},
    {"Front's image off: its icon still clicks it", kIcon, kIcon, "Front", frontImageOff},
    {"Front not interactable: it still covers Back", kOverlap, kOverlap, "", frontLocked},
};

TEST(PointerRouting, TapsOnOverlappingButtons) {
    ui::registerUiComponents();
    for (auto [w, h] : {std::pair{1280, 800}, {1920, 1080}}) {
        // Square root of the area ratio against 1280x800: 1 on the first screen, and sqrt(2.025),
        // about 1.423, on 1920x1080.
        const float scale = std::sqrt(float(w) * float(h) / (1280.0f * 800.0f));
        // Moves the origin from the centre to the top left and flips y. On 1920x1080 kBackOnly
        // (-120, 0) becomes about (789.2, 540).
        auto pixel = [&](Vec2 p) { return Vec2{w / 2.0f + p.x * scale, h / 2.0f - p.y * scale}; };
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ": " + c.what);
            // A fresh runtime and scene for each case keep a tweak or a listener from reaching the
            // next one.
            Runtime rt;
            SceneLoader loader(PRESENTATION_TEST_DATA "/scenes");
            loader.install(rt);
            std::string error;
            ASSERT_TRUE(rt.loadSceneNow("PointerTest", &error)) << error;
            rt.runFrame(1.0f / 60);
            ui::setUiScreenSize(w, h);
            Scene& scene = rt.scene();
            if (c.tweak) c.tweak(scene);
            std::vector<std::string> clicks;
            for (const char* name : {"Back", "Front"})
                scene.find(name)->getComponent<ui::Button>()->addListener(
                    [&clicks, name] { clicks.push_back(name); });

            auto& events = scene.service<ui::UiEvents>();
            // Press and release carry the same id, 3, so they form one tap.
            events.pointerDown(3, pixel(c.down));
            events.pointerUp(3, pixel(c.up));
            // A first character of zero means the empty string, which gives an empty list.
            const std::vector<std::string> expected =
                *c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{};
            EXPECT_EQ(clicks, expected);
            // A release that makes no click must let go of the pressed button too.
            for (const char* name : {"Back", "Front"})
                EXPECT_FALSE(scene.find(name)->getComponent<ui::Button>()->isHeld()) << name;
        }
    }
}

}  // namespace
}  // namespace ardun
