// The race screen and the end screens at small, large, wide and tall screens: every panel a
// player reads or presses lies on the screen and no two of them overlap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/ui_events.hpp"

using namespace ardun;

namespace {

struct Screen {
    int width, height;
};
const Screen kScreens[] = {{640, 360}, {1280, 800}, {720, 1280}, {2560, 1440}, {1440, 2560}};

std::unique_ptr<GameApp> startScene(const std::string& scene, bool touch) {
    AppOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.touch = touch;
    auto app = std::make_unique<GameApp>(o);
    std::string error;
    EXPECT_TRUE(app->start(error)) << error;
    return app;
}

// The rects of the named objects that are showing, each checked to lie on the screen, and
// every pair checked apart.
void expectApartAndOnScreen(Scene& scene, const std::vector<std::string>& names, Screen s) {
    const Vec2 screen{float(s.width), float(s.height)};
    std::vector<std::pair<std::string, ui::ScreenRect>> shown;
    for (const std::string& name : names) {
        SceneObject* o = scene.find(name);
        ui::UiNode node;
        if (!o || !o->activeInHierarchy() || !ui::layoutOf(*o, screen, node)) continue;
        const ui::ScreenRect r = node.rect;
        EXPECT_GE(r.x, -0.5f) << name << " at " << s.width << "x" << s.height;
        EXPECT_GE(r.y, -0.5f) << name << " at " << s.width << "x" << s.height;
        EXPECT_LE(r.x + r.width, screen.x + 0.5f) << name << " at " << s.width << "x" << s.height;
        EXPECT_LE(r.y + r.height, screen.y + 0.5f) << name << " at " << s.width << "x" << s.height;
        shown.emplace_back(name, r);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const auto& a = shown[i].second;
            const auto& b = shown[j].second;
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                               a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << shown[i].first << " and " << shown[j].first << " overlap at "
                               << s.width << "x" << s.height;
        }
}

TEST(HudLayout, RacePanelsFitApartOnEveryScreen) {
    for (bool touch : {false, true}) {
        auto app = startScene("Level1", touch);
        app->stepFrames(2);
        ASSERT_TRUE(ui::pressButtonByName(app->runtime().scene(), "ObjectiveClose"));
        app->stepSeconds(5);
        SCOPED_TRACE(touch ? "touch controls" : "keyboard");
        for (const Screen& s : kScreens)
            expectApartAndOnScreen(
                app->runtime().scene(),
                {"StandingsPanel", "HealthPanel", "ClockPanel", "Pause", "Progress", "SpeedPanel",
                 "NitroLabel", "BoosterBack", "Booster", "StartHint", "Left", "Right", "Reverse",
                 "Accelerate"},
                s);
    }
}

TEST(HudLayout, EndScreenPanelsFitOnEveryScreen) {
    for (const char* scene : {"LevelComplete", "LevelFailed"}) {
        auto app = startScene(scene, false);
        app->stepFrames(2);
        for (const Screen& s : kScreens)
            expectApartAndOnScreen(app->runtime().scene(), {"Panel"}, s);
    }
}

// The keyboard on the race screen: Escape over the objective panel opens nothing behind it;
// over the race it opens the pause panel, whose buttons the arrows move a highlight over and
// Enter presses; Escape there resumes.
TEST(RaceScreenKeys, PausePanelIsModalAndTakesTheFocus) {
    auto app = startScene("Level1", false);
    Scene& scene = app->runtime().scene();
    auto tap = [&](Key key) {
        app->input().pressKey(key);
        app->stepFrames(1);
        app->input().releaseKey(key);
        app->stepFrames(1);
    };
    auto pausePanel = [&] { return scene.findIncludingInactive("PausePanel")->activeSelf(); };
    auto* focus =
        scene.findIncludingInactive("PausePanel")->findChild("Box")->getComponent<ui::FocusGroup>();
    ASSERT_TRUE(focus);
    app->stepFrames(2);
    tap(Key::Escape);
    EXPECT_FALSE(pausePanel()) << "not behind the objective panel";
    tap(Key::Return);  // the objective panel's focused button: start
    EXPECT_FALSE(scene.findIncludingInactive("ObjectivePanel")->activeSelf());
    app->stepSeconds(4);

    tap(Key::Escape);
    ASSERT_TRUE(pausePanel());
    EXPECT_FLOAT_EQ(app->runtime().timeScale(), 0);
    EXPECT_EQ(focus->focused()->name, "PauseClose");
    tap(Key::Down);
    EXPECT_EQ(focus->focused()->name, "PauseRetry");
    tap(Key::Up);
    tap(Key::Return);
    EXPECT_FALSE(pausePanel());
    EXPECT_FLOAT_EQ(app->runtime().timeScale(), 1);

    tap(Key::Escape);
    ASSERT_TRUE(pausePanel());
    tap(Key::Escape);
    EXPECT_FALSE(pausePanel()) << "Escape resumes";
    // QUIT is there on the desktop, at the bottom of the panel.
    ASSERT_TRUE(scene.findIncludingInactive("PauseQuit"));
    EXPECT_TRUE(scene.findIncludingInactive("PauseQuit")->activeSelf());
}

}  // namespace
