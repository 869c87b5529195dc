// The career from start-up with nothing but the keys: the autopilot through two won races
// with the saved keys checked on every screen, and scripted keyboard-only and gamepad-only
// runs from start-up into level 1.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ai/ai_controller.hpp"
#include "app/race_summary.hpp"
#include "menus_fixture.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/input/input_script.hpp"
#include "state/keys.hpp"

namespace ardun::test {
namespace {

namespace fs = std::filesystem;

// The game's scenes, with the first level standing in for the second where that one is not
// built, so a career can win two races.
class TwoLevelData {
  public:
    TwoLevelData() {
        root_ = fs::temp_directory_path() / ("ardun_career_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "scenes");
        const fs::path real = fs::path(ARDUN_TEST_DATA) / "scenes";
        for (const auto& e : fs::directory_iterator(real))
            fs::create_symlink(e.path(), root_ / "scenes" / e.path().filename());
        if (!fs::exists(real / "Level2.scene.json"))
            fs::create_symlink(real / "Level1.scene.json", root_ / "scenes" / "Level2.scene.json");
    }
    ~TwoLevelData() { fs::remove_all(root_); }
    std::string dir() const { return root_.string(); }

  private:
    fs::path root_;
};

// Each scene as it opens, with the career keys the screens before it left.
struct Visit {
    std::string scene;
    std::map<std::string, int> keys;
};

class CareerLog : public RuntimeSystem {
  public:
    void sceneLoaded(Runtime& rt) override {
        Visit v{rt.activeSceneName(), {}};
        for (const char* k : {"TotalScore", "UnlockedLevels", "SelectedLevel", "IntroLevelDone",
                              "SelectedVehicleNo"})
            v.keys[k] = IntKey{k}.exists() ? IntKey{k}.get() : -1;  // -1: missing
        visits.push_back(std::move(v));
    }
    std::vector<Visit> visits;
};

class CareerTest : public MenuTest {
  protected:
    // Parks the rivals of a race as it opens: the loop is under test here, not the racing.
    void parkRivals() {
        if (!raceLevelNumber(scene()) || parked_ == &rt().scene()) return;
        for (auto* ai : rt().scene().findObjectsOfType<AiController>(true))
            ai->gameObject().setActive(false);
        parked_ = &rt().scene();
    }
    const Scene* parked_ = nullptr;
};

TEST_F(CareerTest, TheAutopilotPlaysTwoRacesFromAFreshStoreThroughTheMenus) {
    TwoLevelData data;
    AppOptions o;
    o.autopilot = o.autopilotMenus = true;
    o.dataDir = data.dir();
    o.feedUrl = "";  // no promotion: the splash goes straight on
    open("", {}, o);
    CareerLog log;
    rt().addSystem(&log);
    // Start-up opened build index 0, the splash, which went on to the loading screen at once.
    ASSERT_EQ(rt().buildList().front(), "Splash");
    ASSERT_EQ(scene(), "Loading");
    int wins = 0;
    h().until(
        [&] {
            parkRivals();
            wins = 0;
            for (const auto& v : log.visits) wins += v.scene == "LevelComplete";
            return wins == 2 && scene() == "LevelSelection";
        },
        900);
    rt().removeSystem(&log);
    ASSERT_EQ(wins, 2) << "stopped in " << scene();

    std::vector<std::string> sequence;
    for (const auto& v : log.visits) sequence.push_back(v.scene);
    const std::vector<std::string> expected = {
        "Menu",    "LevelSelection", "Loading",       "VehicleSel",     "Loading", "IntroScene",
        "Loading", "Level1",         "LevelComplete", "LevelSelection", "Loading", "VehicleSel",
        "Loading", "Level2",         "LevelComplete", "LevelSelection"};
    ASSERT_EQ(sequence, expected);
    // The keys each screen found (-1: not yet written).
    struct Check {
        size_t visit;
        const char* key;
        int value;
    };
    const Check checks[] = {
        {0, "TotalScore", 0},        {0, "UnlockedLevels", -1},    {0, "IntroLevelDone", -1},
        {2, "SelectedLevel", 1},     {2, "UnlockedLevels", 1},     {4, "IntroLevelDone", 1},
        {4, "SelectedVehicleNo", 1}, {6, "IntroLevelDone", 1},     {7, "SelectedLevel", 1},
        {8, "TotalScore", 0},        {9, "TotalScore", 1000},      {9, "UnlockedLevels", 2},
        {10, "SelectedLevel", 2},    {13, "SelectedVehicleNo", 1}, {15, "TotalScore", 2000},
        {15, "UnlockedLevels", 3},
    };
    for (const Check& c : checks)
        EXPECT_EQ(log.visits[c.visit].keys.at(c.key), c.value)
            << c.key << " at " << log.visits[c.visit].scene << " (visit " << c.visit << ")";
    // With 2000 coins no craft can be bought yet: the career drove vehicle 1 throughout.
    EXPECT_EQ(pref("Vehicle2Buyed"), 0);
}

TEST_F(CareerTest, TheAutopilotBuysTheNextCraftWhenTheCoinsAllow) {
    AppOptions o;
    o.autopilot = o.autopilotMenus = true;
    open("VehicleSel", {{"TotalScore", 10500}, {"IntroLevelDone", 1}, {"SelectedLevel", 1}}, o);
    EXPECT_TRUE(reach("Loading", 10));
    EXPECT_EQ(pref("Vehicle2Buyed"), 1);
    EXPECT_EQ(pref("TotalScore"), 2500);
    EXPECT_EQ(pref("SelectedVehicleNo"), 2);
}

// Start-up to a running level 1 by scripted keys or pad buttons alone.
TEST_F(CareerTest, KeyboardOnlyAndGamepadOnlyReachLevel1FromStartUp) {
    struct Case {
        const char* name;
        const char* press;  // the "press" button
    };
    for (const Case& c : {Case{"keyboard", "Return"}, Case{"gamepad", "PadA"}}) {
        SCOPED_TRACE(c.name);
        // The splash goes on at once and the menu opens at about 5.7 s; each later screen
        // gets a press a second after it
        // opens: "Play", level 1, "Select" (then the intro runs 15 s), and "START".
        std::string script;
        for (double at : {6.8, 8.0, 14.8, 42.5})
            script += "at " + std::to_string(at) + " press " + c.press + "\nat " +
                      std::to_string(at + 0.1) + " release " + c.press + "\n";
        std::vector<InputScriptError> errors;
        InputScript parsed = InputScript::parse(script, errors);
        ASSERT_TRUE(errors.empty());
        AppOptions o;
        o.feedUrl = "";  // the splash goes straight on
        open("", {}, o);
        input().setScript(std::move(parsed));
        EXPECT_TRUE(reach("Level1", 45));
        h().seconds(0.2);
        // START was pressed: the countdown runs and the race clock with it.
        h().until([&] { return rt().time().timeSinceLevelLoad > 4.5; }, 10);
        EXPECT_GT(rt().timeScale(), 0);
        EXPECT_EQ(pref("SelectedVehicleNo"), 1);
        EXPECT_EQ(pref("IntroLevelDone"), 1);
    }
}

}  // namespace
}  // namespace ardun::test
