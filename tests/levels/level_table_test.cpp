// The career's sixteen levels, each from its real scene file: it validates against its kind,
// holds the finish trigger of that kind, and is won by the full autopilot and lost at half
// throttle with one fixed seed. Levels not built yet are skipped, so the table fills up as
// they land. The boss race's win comes from two counted rams and the collect race's from
// enough items picked up, under real physics; a lost lap race closes soon after the winner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "state/scene_names.hpp"

using namespace ardun;

namespace {

struct Level {
    int number;
    const char* kind;  // "lap", "collect", "timed" or "boss"
};

// Each planet holds all four kinds; its fourth level is the boss race.
constexpr Level kLevels[] = {
    {1, "lap"},   {2, "collect"},  {3, "timed"},  {4, "boss"},     {5, "lap"},    {6, "collect"},
    {7, "timed"}, {8, "boss"},     {9, "lap"},    {10, "collect"}, {11, "timed"}, {12, "boss"},
    {13, "lap"},  {14, "collect"}, {15, "timed"}, {16, "boss"},
};

const char* finishOf(const std::string& kind) {
    if (kind == "lap") return "LevelCompleteobj";
    if (kind == "collect") return "PointsCollectObj";
    if (kind == "timed") return "TimeCompleteObj";
    return "BossLevelCompObj";
}

std::string sceneFile(int n) {
    return std::string(ARDUN_TEST_DATA) + "/scenes/" + levelSceneName(n) + ".scene.json";
}

struct Outcome {
    std::string endScene;
    bool finishBuilt = false;
    long rams = 0;                   // boss hits that counted
    long collected = 0;              // items picked up
    bool closedAfterWinner = false;  // the clock was cut when a rival got home first
};

// Plays the level with the vehicle the career owns by then until its race gives way.
Outcome play(const Level& level, float throttle) {
    debuglog::clear();
    debuglog::setCapture(true, false);
    AppOptions o;
    o.headless = true;
    o.scene = levelSceneName(level.number);
    o.prefsPath = ":memory:";
    o.autopilot = true;
    o.autopilotThrottle = throttle;
    o.seed = 7;
    o.vehicle = level.number <= 8 ? 1 : 2;
    o.dataDir = ARDUN_TEST_DATA;
    GameApp app(o);
    std::string error;
    Outcome out;
    EXPECT_TRUE(app.start(error)) << error;
    const SceneObject* finish = app.runtime().scene().findIncludingInactive(finishOf(level.kind));
    out.finishBuilt = finish && finish->parent() && finish->parent()->name == "Finish";
    for (int s = 0; s < 4200 && app.runtime().activeSceneName() == o.scene; ++s)
        app.stepSeconds(0.1);
    out.endScene = app.runtime().activeSceneName();
    const auto lines = debuglog::lines();
    out.rams = std::count(lines.begin(), lines.end(), "Enemy");
    out.collected = std::count(lines.begin(), lines.end(), "Collected");
    out.closedAfterWinner = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("The winner is home");
    });
    debuglog::setCapture(false, false);
    return out;
}

}  // namespace

TEST(LevelTable, EveryBuiltLevelValidatesIsWonFlatOutAndLostAtHalfThrottle) {
    int built = 0;
    for (const Level& level : kLevels) {
        if (!std::filesystem::exists(sceneFile(level.number))) continue;
        ++built;
        SCOPED_TRACE(levelSceneName(level.number) + " (" + level.kind + ")");
        AppOptions check;
        check.dataDir = ARDUN_TEST_DATA;
        check.validateFiles = {sceneFile(level.number)};
        EXPECT_EQ(runValidate(check), 0);

        const Outcome won = play(level, 1.0f);
        EXPECT_TRUE(won.finishBuilt) << "no " << finishOf(level.kind);
        EXPECT_EQ(won.endScene, "LevelComplete");
        if (std::string(level.kind) == "boss") EXPECT_EQ(won.rams, 2);
        if (std::string(level.kind) == "collect") EXPECT_GE(won.collected, 6);

        const Outcome lost = play(level, 0.5f);
        EXPECT_EQ(lost.endScene, "LevelFailed");
        // A lap race that is lost ends soon after the winner, not at the time limit.
        if (std::string(level.kind) == "lap") EXPECT_TRUE(lost.closedAfterWinner);
    }
    EXPECT_GE(built, 1) << "Level1 at least is built";
}
