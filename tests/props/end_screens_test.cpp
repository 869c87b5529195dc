/*
 * Checks what the win and lose screens do to the saved coins and unlocked levels, which scene each
 * button asks for, and when an advert shows. Tests go through open(), which starts a new GameApp,
 * sets the career keys and then runs one frame, so the screen starts up with those values in
 * place. Results are read back from the keys, the captured log, the active scene's name and the
 * list of opened addresses. The ad provider, address opener and log capture outlive an app, so the
 * fixture installs them before each test and undoes them afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/house_ad_provider.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/ui.hpp"
#include "race/level_comp_script.hpp"
#include "race/race.hpp"
#include "services/ad_manager.hpp"
#include "services/services.hpp"
#include "state/keys.hpp"

namespace ardun {
namespace {

// The game's own end screens, run headless. Other scenes load as empty stand-ins, so a test
// sees which scene a button asked for without depending on those screens.
class EndScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::registerUiComponents();
        registerRaceComponents();
        registerServicesComponents();
        auto p = std::make_unique<ads::HouseAdProvider>();
        p->setLoadDelay(0);
        // Taken before the move, because ads::setProvider receives the ownership; house is only a
        // way to reach the provider from the tests.
        house = p.get();
        ads::setProvider(std::move(p));
        // The callback captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        setUrlOpenerForTests([this](const std::string& url) { opened.push_back(url); });
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        // The app goes first, while the provider and opener it may use are still installed.
        app.reset();
        ads::setProvider(nullptr);
        setUrlOpenerForTests(nullptr);
        debuglog::setCapture(false, true);
    }

    // Opens `scene` with the given career; the screen's start-up runs in the first frame.
    void open(const std::string& scene, int selected, int unlocked, int coins,
              bool withAdManager = false) {
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        // When a test opens a second screen, the new app is built before the assignment destroys
        // the previous one.
        app = std::make_unique<GameApp>(o);
        std::string err;
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(app->start(err)) << err;
        SceneLoader& loader = app->loader();
        app->runtime().setSceneFactory([&loader](const std::string& name, std::string&) {
            std::vector<SceneLoadError> errors;
            if (name == "LevelComplete" || name == "LevelFailed")
                return loader.loadScene(name, errors);
            return std::make_unique<Scene>(name);
        });
        // Set after start() and before the frame below, in which the screen reads them.
        keys::SelectedLevel.set(selected);
        keys::UnlockedLevels.set(unlocked);
        keys::TotalScore.set(coins);
        // The manager has to exist before that first frame, so that the screen finds it when it
        // starts.
        if (withAdManager) {
            SceneObject& ads = app->runtime().scene().createObject("AdManager");
            ads.addComponent<AdManager>();
            app->runtime().bringToLife(ads);
        }
        app->stepFrames(1);
    }
    std::string text(const std::string& path) {
        SceneObject* o = app->runtime().scene().find(path);
        // A missing object is recorded as a failure and read as "", so the remaining checks still
        // run.
        EXPECT_NE(o, nullptr) << path;
        return o ? o->getComponent<ui::Text>()->text : "";
    }
    // Clicks a screen button and lets the frame end, where a scene load takes effect.
    void press(const std::string& button) {
        SceneObject* o = app->runtime().scene().find("Canvas/Panel/" + button);
        ASSERT_NE(o, nullptr) << button;
        o->getComponent<ui::Button>()->click();
        app->stepFrames(1);
    }
    // Compares whole lines: "7" is not found in a line such as "Level7".
    bool logged(const std::string& line) {
        for (auto& l : debuglog::lines())
            if (l == line) return true;
        return false;
    }
    std::string scene() { return app->runtime().activeSceneName(); }

    std::unique_ptr<GameApp> app;
    ads::HouseAdProvider* house = nullptr;
    std::vector<std::string> opened;
};

// A win pays a flat 1000 whatever the level. The unlocked count rises by one only when the
// selected level equals it, so 4 of 4 gives 5 while 2 of 4 stays at 4.
TEST_F(EndScreenTest, WinPaysAndUnlocksOnlyAfterTheHighestUnlockedLevel) {
    struct Case {
        int selected, unlocked, coins;
        int unlockedAfter, coinsAfter;
    };
    const Case cases[] = {
        {4, 4, 2500, 5, 3500},    // the newest level: the next one opens
        {2, 4, 0, 4, 1000},       // an older level: coins only
        {16, 16, 500, 17, 1500},  // the last level: no cap
    };
    for (const Case& c : cases) {
        open("LevelComplete", c.selected, c.unlocked, c.coins);
        EXPECT_EQ(keys::UnlockedLevels.get(), c.unlockedAfter) << c.selected;
        EXPECT_EQ(keys::TotalScore.get(), c.coinsAfter) << c.selected;
        EXPECT_EQ(text("Canvas/Panel/LevelScore"), "1000");
        EXPECT_EQ(text("Canvas/Panel/TotalScore"), std::to_string(c.coinsAfter));
        // Thirty more frames would expose a payment repeated by the per-frame update.
        app->stepFrames(30);  // paid once per visit
        EXPECT_EQ(keys::TotalScore.get(), c.coinsAfter);
    }
}

TEST_F(EndScreenTest, LevelCompleteButtonsLeadOnward) {
    struct Case {
        const char* button;
        const char* log;
        const char* scene;
    };
    const Case cases[] = {
        {"Retry", "LevelCompleteRetry", "LevelSelection"},
        {"Next", "LevelCompleteNext", "LevelSelection"},
        {"Home", "LevelCompleteHome", "Menu"},
    };
    for (const Case& c : cases) {
        open("LevelComplete", 1, 1, 0);
        press(c.button);
        EXPECT_TRUE(logged(c.log)) << c.button;
        EXPECT_EQ(scene(), c.scene) << c.button;
    }
    open("LevelComplete", 1, 1, 0);
    // Drops what opening the screen logged, since the list is compared in full below.
    debuglog::clear();
    auto* screen = app->runtime().scene().findObjectOfType<LevelCompScript>();
    ASSERT_NE(screen, nullptr);
    // "Face" is ignored without a log line. "Level2" logs the same line as the Next button but
    // loads no scene.
    screen->LevelCompFunction("Face");
    screen->LevelCompFunction("Level2");
    app->stepFrames(1);
    EXPECT_EQ(scene(), "LevelComplete");
    EXPECT_EQ(debuglog::lines(), std::vector<std::string>{"LevelCompleteNext"});
}

TEST_F(EndScreenTest, LevelCompleteShowsAnInterstitialAfterATenthOfASecond) {
    // With the zero load delay from SetUp the interstitial is already loaded after the first
    // frame, so the wait below measures the screen's own 0.1 s delay.
    open("LevelComplete", 1, 1, 0, true);
    ASSERT_NE(AdManager::Instance(), nullptr);
    ASSERT_TRUE(AdManager::Instance()->_interstitialView->isLoaded());
    EXPECT_FALSE(ads::adShowing());
    app->stepSeconds(0.12);
    EXPECT_TRUE(ads::adShowing());
    EXPECT_TRUE(ads::closeAdForTests());
}

TEST_F(EndScreenTest, ScreensWorkWithoutAnAdManager) {
    open("LevelComplete", 3, 3, 0);
    // Well past the 0.1 s at which the advert would be asked for; the win is still booked, 3
    // becoming 4.
    app->stepSeconds(0.5);
    EXPECT_EQ(AdManager::Instance(), nullptr);
    EXPECT_EQ(keys::UnlockedLevels.get(), 4);
    EXPECT_FALSE(ads::adShowing());

    open("LevelFailed", 3, 3, 700);
    app->stepFrames(2);
    EXPECT_EQ(text("Canvas/Panel/TotalScore"), "700");
    EXPECT_FALSE(ads::adShowing());
}

TEST_F(EndScreenTest, LevelFailedLogsTheLevelAndRetriesItDirectly) {
    open("LevelFailed", 7, 9, 2500);
    EXPECT_TRUE(logged("7"));
    EXPECT_EQ(text("Canvas/Panel/TotalScore"), "2500");
    // Unlike Retry on the win screen, which leads to LevelSelection, this one builds the scene
    // name from the selected level. Coins and unlocked levels stay as they were.
    press("Retry");
    EXPECT_TRUE(logged("LevelFailRetry"));
    EXPECT_EQ(scene(), "Level7");
    EXPECT_EQ(keys::TotalScore.get(), 2500);
    EXPECT_EQ(keys::UnlockedLevels.get(), 9);

    open("LevelFailed", 7, 9, 2500);
    press("Home");
    EXPECT_TRUE(logged("LevelFailHome"));
    EXPECT_EQ(scene(), "Menu");
}

TEST_F(EndScreenTest, MoreGamesOpensTheMakersPageAndTheScreenStays) {
    open("LevelFailed", 1, 1, 0);
    press("MoreGames");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], settings::get("MoreGamesUrl"));
    EXPECT_TRUE(logged("LevelFailMoreGames"));
    EXPECT_EQ(scene(), "LevelFailed");
}

TEST_F(EndScreenTest, LevelFailedBeforeTheFirstLoadShowsNothingAndRequestsNothing) {
    // Replaces the zero delay before the app starts, so nothing can have loaded by the end of the
    // first frame.
    house->setLoadDelay(0.5f);
    open("LevelFailed", 1, 1, 0, true);
    EXPECT_FALSE(ads::adShowing());
    EXPECT_EQ(house->loadsStarted(), 2);  // the manager's own first requests only
}

}  // namespace
}  // namespace ardun
