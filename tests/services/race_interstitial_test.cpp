// The advertising manager from the first scene through a real race: the level-complete
// screen shows its interstitial, and while the ad is up no key, pad button, click or touch
// reaches the screen's buttons underneath.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/house_ad_provider.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/ui.hpp"
#include "services/ad_manager.hpp"
#include "state/keys.hpp"

namespace ardun {
namespace {

class RaceInterstitialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ads::setProvider(std::make_unique<ads::HouseAdProvider>());
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        app.reset();
        ads::setProvider(nullptr);
        debuglog::setCapture(false, true);
    }
    // Starts a headless run on `scene` with a store in memory and no promotion feed (the
    // splash goes straight on).
    ::testing::AssertionResult startOn(const std::string& scene) {
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.feedUrl = "";
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        app = std::make_unique<GameApp>(o);
        std::string err;
        if (app->start(err)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << err;
    }
    Runtime& rt() { return app->runtime(); }
    Input& in() { return app->input(); }
    bool logged(const std::string& line) {
        for (auto& l : debuglog::lines())
            if (l == line) return true;
        return false;
    }
    // One press and release of a key, a frame each, as a player's tap on it.
    void tap(Key key) {
        in().pressKey(key);
        app->stepFrames(1);
        in().releaseKey(key);
        app->stepFrames(1);
    }
    void tap(PadButton button) {
        in().pressPadButton(button);
        app->stepFrames(1);
        in().releasePadButton(button);
        app->stepFrames(1);
    }
    Vec2 centreOf(const std::string& path) {
        SceneObject* o = rt().scene().find(path);
        EXPECT_NE(o, nullptr) << path;
        ui::ScreenRect r = o ? o->getComponent<ui::UIRect>()->screenRect() : ui::ScreenRect{};
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    std::unique_ptr<GameApp> app;
};

TEST_F(RaceInterstitialTest, TheLevelCompleteAdOwnsTheInputUntilItIsClosed) {
    ASSERT_TRUE(startOn("Splash"));
    app->stepFrames(2);
    AdManager* ads = AdManager::Instance();
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(rt().activeSceneName(), "Splash");

    // The race, as the vehicle selection would start it.
    keys::UnlockedLevels.set(1);
    keys::SelectedLevel.set(1);
    keys::SelectedVehicleNo.set(1);
    rt().loadScene("Level1");
    app->stepFrames(1);
    ASSERT_EQ(rt().activeSceneName(), "Level1");
    // The race's own end is not under test here: let it run a while (the ad loads meanwhile),
    // then go on as a won race does. No autopilot: it would also press the end screen's
    // buttons, as a player does.
    app->stepFrames(2);
    ASSERT_TRUE(ui::pressButtonByName(rt().scene(), "ObjectiveClose"));
    app->stepSeconds(10);
    rt().loadScene("LevelComplete");
    app->stepFrames(1);
    ASSERT_EQ(rt().activeSceneName(), "LevelComplete");
    EXPECT_EQ(AdManager::Instance(), ads);
    app->stepSeconds(0.2);
    ASSERT_TRUE(ads::adShowing());
    SceneObject* overlay = rt().scene().find("HouseAd");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(ui::inputOwner(), overlay);

    // Nothing reaches the screen beneath: not its key bindings, not a click or a touch on
    // its "Next" button, not game code asking for keys.
    const Vec2 next = centreOf("Canvas/Panel/Next");
    tap(Key::Return);
    tap(Key::Escape);
    tap(PadButton::A);
    tap(PadButton::B);
    tap(PadButton::Start);
    in().pointerPress(next);
    app->stepFrames(1);
    in().pointerRelease(next);
    app->stepFrames(1);
    in().touchBegin(7, next);
    app->stepFrames(1);
    in().touchEnd(7, next);
    app->stepFrames(1);
    in().pressKey(Key::Space);
    app->stepFrames(1);
    EXPECT_FALSE(in().getKey(Key::Space));
    EXPECT_FALSE(in().anyKeyDown());
    in().releaseKey(Key::Space);
    app->stepFrames(1);
    // A press by name (the autopilot's, a script's) is a tap too.
    EXPECT_FALSE(ui::pressButtonByName(rt().scene(), "Next"));
    EXPECT_FALSE(logged("LevelCompleteNext"));
    EXPECT_FALSE(logged("LevelCompleteRetry"));
    EXPECT_EQ(rt().activeSceneName(), "LevelComplete");
    // The close button has not shown yet, so the keys did not close the ad either.
    EXPECT_TRUE(ads::adShowing());

    app->stepSeconds(2);
    ASSERT_NE(rt().scene().find("HouseAd/Close"), nullptr);
    tap(Key::Escape);
    EXPECT_FALSE(ads::adShowing());
    EXPECT_EQ(ui::inputOwner(), nullptr);
    EXPECT_FALSE(logged("LevelCompleteNext"));

    // The screen hears the player again.
    tap(Key::Return);
    EXPECT_TRUE(logged("LevelCompleteNext"));
}

TEST_F(RaceInterstitialTest, EnterOrThePadsBCloseTheAdOnceItsCloseButtonShows) {
    for (int way = 0; way < 2; ++way) {
        ASSERT_TRUE(startOn("LevelComplete"));
        ads::InterstitialAd ad("unit");
        ad.loadAd({});
        app->stepSeconds(2);
        ad.show();
        app->stepSeconds(2.1);
        ASSERT_TRUE(ads::adShowing());
        if (way == 0)
            tap(Key::Return);
        else
            tap(PadButton::B);
        EXPECT_FALSE(ads::adShowing()) << way;
        EXPECT_FALSE(logged("LevelCompleteNext")) << way;
    }
}

TEST_F(RaceInterstitialTest, TheScreensFocusStaysBeneathTheAd) {
    ASSERT_TRUE(startOn("LevelComplete"));
    SceneObject* panel = rt().scene().find("Canvas/Panel");
    ASSERT_NE(panel, nullptr);
    auto& focus = panel->addComponent<ui::FocusGroup>();
    focus.firstSelected.reset(rt().scene().find("Canvas/Panel/Retry"));
    app->stepFrames(1);
    auto ringOn = [&]() -> std::string {
        for (const auto& e : ui::collectUi(rt().scene(), 1280, 800))
            if (e.kind == ui::UiElementKind::FocusRing) return e.object;
        return "";
    };
    EXPECT_EQ(ringOn(), "Retry");

    ads::InterstitialAd ad("unit");
    ad.loadAd({});
    app->stepSeconds(2);
    ad.show();
    app->stepFrames(1);
    EXPECT_EQ(ringOn(), "");
    tap(Key::Right);  // would move the focus to "Home"
    tap(Key::Space);  // would press the focused button
    EXPECT_FALSE(logged("LevelCompleteRetry"));
    EXPECT_FALSE(logged("LevelCompleteHome"));
    ASSERT_TRUE(ads::closeAdForTests());
    app->stepFrames(1);
    EXPECT_EQ(ringOn(), "Retry");
}

}  // namespace
}  // namespace ardun
