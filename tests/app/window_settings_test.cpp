#include "app/window_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/present/presentation.hpp"
#include "tests/app/user_folders.hpp"

using namespace ardun;

namespace {

class WindowSettingsTest : public UserFolders {
  protected:
    // A player's game in a window (SDL's offscreen driver where there is no display).
    static AppOptions windowed() {
        AppOptions o;
        o.playerSession = true;
        o.scene = "HoverTest";
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        return o;
    }
    // The player presses F11, as the keyboard would.
    static void pressF11(GameApp& app) {
        app.input().pressKey(Key::F11);
        app.stepFrames(2);
        app.input().releaseKey(Key::F11);
        app.stepFrames(2);
    }
};

// The player presses F11 in one run; the next run opens the way they left it, and a headless
// run with the same config folder reads the same settings back and changes nothing.
TEST_F(WindowSettingsTest, FullScreenChosenInOneRunOpensTheNext) {
    EXPECT_EQ(WindowSettingsStore::defaultPath(), settingsPath());
    {
        GameApp app(windowed());
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(20);
    }
    EXPECT_FALSE(std::filesystem::exists(settingsPath())) << "written before any change";

    {
        GameApp app(windowed());
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(2);
        pressF11(app);
        ASSERT_TRUE(app.presentation()->window()->isFullscreen());
    }
    auto saved = WindowSettingsStore(settingsPath()).load();
    EXPECT_TRUE(saved.fullscreen);
    EXPECT_EQ(saved.width, 1280) << "the size outside full screen is kept";
    EXPECT_EQ(saved.height, 800);

    const std::string before = read(settingsPath());
    AppOptions headless = windowed();
    headless.headless = true;
    {
        GameApp app(headless);
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(5);
    }
    EXPECT_EQ(read(settingsPath()), before);
    {
        GameApp app(windowed());
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(2);
        EXPECT_TRUE(app.presentation()->window()->isFullscreen());
    }
    debuglog::setCapture(false, true);
    debuglog::setFile("");
}

TEST_F(WindowSettingsTest, TheSavedSizeOpensTheWindowAndSizeOnTheCommandLineWins) {
    write(settingsPath(), R"({"window": {"width": 900, "height": 600, "x": 40, "y": 30},
                              "sound": "left alone"})");
    {
        GameApp app(windowed());
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(2);
        EXPECT_EQ(app.presentation()->window()->width(), 900);
        EXPECT_EQ(app.presentation()->window()->height(), 600);
    }
    // --size on the command line, and a game run by a test or tool rather than the player.
    AppOptions sized = windowed();
    sized.sizeGiven = true;
    AppOptions tool = windowed();
    tool.playerSession = false;
    for (AppOptions o : {sized, tool}) {
        o.width = 640;
        o.height = 480;
        GameApp app(o);
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        app.stepFrames(2);
        EXPECT_EQ(app.presentation()->window()->width(), 640);
        if (!o.playerSession) pressF11(app);
    }
    // Nothing changed by the player, so nothing was written: the file is as it was.
    auto j = nlohmann::json::parse(read(settingsPath()));
    EXPECT_EQ(j["window"]["width"], 900);
    EXPECT_EQ(j["sound"], "left alone");
    debuglog::setCapture(false, true);
    debuglog::setFile("");
}

// A change is saved once the window has held still for a moment, and a save keeps keys this
// build does not know.
TEST_F(WindowSettingsTest, ChangesAreSavedWhenTheySettleKeepingOtherKeys) {
    write(settingsPath(), R"({"window": {"width": 1000, "height": 700}, "later": [1, 2]})");
    WindowSettingsStore store(settingsPath());
    WindowSettings s = store.load();
    EXPECT_EQ(s.width, 1000);
    EXPECT_FALSE(s.x.has_value());
    store.observe(s, 0.0);
    s.width = 1100;
    s.x = -20;  // a corner left of the primary screen is a real place
    s.y = 10;
    store.observe(s, 1.0);
    store.observe(s, 1.2);
    EXPECT_EQ(WindowSettingsStore(settingsPath()).load().width, 1000) << "saved mid-drag";
    store.observe(s, 1.6);
    WindowSettings back = WindowSettingsStore(settingsPath()).load();
    EXPECT_EQ(back, s);
    EXPECT_EQ(nlohmann::json::parse(read(settingsPath()))["later"], nlohmann::json({1, 2}));
}

TEST_F(WindowSettingsTest, ADamagedFileIsReplacedByTheDefaultsWithALogLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"window\": {\"width\": 900", "malformed JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"window\": 5}", "\"window\" is not an object"},
        {"{\"window\": {\"width\": \"big\"}}", "\"width\" is not a whole number from 160"},
        {"{\"window\": {\"width\": 900.5}}", "\"width\" is not a whole number"},
        {"{\"window\": {\"height\": 50}}", "\"height\" is not a whole number from 120"},
        {"{\"window\": {\"x\": 99999999999}}", "\"x\" is not a whole number"},
        {"{\"window\": {\"fullscreen\": 1}}", "\"fullscreen\" is not true or false"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        write(settingsPath(), text);
        debuglog::setCapture(true, false);
        debuglog::clear();
        WindowSettings s = WindowSettingsStore(settingsPath()).load();
        EXPECT_EQ(s, WindowSettings{});
        ASSERT_EQ(debuglog::lines().size(), 1u);
        const std::string& line = debuglog::lines()[0];
        EXPECT_EQ(line.rfind("Window settings: " + settingsPath() + " is damaged (", 0), 0u)
            << line;
        EXPECT_NE(line.find(why), std::string::npos) << line;
        // Replaced at once: the next start reads the defaults without complaint.
        debuglog::clear();
        EXPECT_EQ(WindowSettingsStore(settingsPath()).load(), WindowSettings{});
        EXPECT_TRUE(debuglog::lines().empty());
    }
    debuglog::setCapture(false, true);
}

}  // namespace
