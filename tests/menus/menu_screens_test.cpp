// The main menu with its quit panel, the settings' sound toggle across scenes, the store, and
// the way every screen copes with unknown button names and a scene that does not exist.
#include "menus/menu_script.hpp"
#include "menus_fixture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/services/url_opener.hpp"

namespace ardun::test {
namespace {

using MenuScreensTest = MenuTest;

TEST_F(MenuScreensTest, TheBackKeyOpensTheQuitPanelHalfASecondLaterAndClosesItAtOnce) {
    open("Menu");
    auto panelY = [&] { return obj("QuitPanel")->transform().localPosition().y; };
    EXPECT_EQ(panelY(), 1000);
    EXPECT_EQ(focused(), "Play");
    EXPECT_FALSE(shown("Shade"));
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad B" : "Escape");
        pad ? tapPad(PadButton::B) : tapKey(Key::Escape);
        h().seconds(0.4);
        EXPECT_EQ(panelY(), 1000);  // not yet
        h().seconds(0.15);
        EXPECT_EQ(panelY(), 0);
        h().frames(1);
        EXPECT_TRUE(shown("Shade"));
        EXPECT_EQ(focused(), "No");  // the dialog takes the keys, on the safe answer
        pad ? tapPad(PadButton::B) : tapKey(Key::Escape);
        EXPECT_EQ(panelY(), 1000);  // closed in the same frame
        EXPECT_EQ(focused(), "Play");
    }
    // "No" closes it too; names the menu does not handle change nothing.
    tapKey(Key::Escape);
    h().seconds(0.6);
    for (const char* name : {"Achievement", "LeaderBoarrd", "FbShare", "Jump"}) {
        h().call("MenuScript", "MenuBTnActions", name);
        h().frames(1);
        EXPECT_EQ(panelY(), 0) << name;
        EXPECT_EQ(scene(), "Menu") << name;
    }
    EXPECT_TRUE(h().press("No"));
    EXPECT_EQ(panelY(), 1000);
    // "Yes" quits the game.
    tapKey(Key::Escape);
    h().seconds(0.6);
    tapKey(Key::Left);  // from "No" to "Yes"
    tapKey(Key::Return);
    EXPECT_TRUE(rt().quitRequested());
}

TEST_F(MenuScreensTest, TheMenuButtonsLeadToTheirScreensAndBack) {
    std::vector<std::string> opened;
    setUrlOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    struct Case {
        const char* button;
        const char* scene;
    };
    for (const Case c :
         {Case{"Play", "LevelSelection"}, Case{"Settings", "Settings"}, Case{"Store", "Store"}}) {
        SCOPED_TRACE(c.button);
        open("Menu");
        EXPECT_TRUE(h().press(c.button));
        h().frames(1);
        EXPECT_EQ(scene(), c.scene);
        tapKey(Key::Escape);  // every screen's back key leads home (the levels' too)
        EXPECT_EQ(scene(), "Menu");
    }
    EXPECT_TRUE(h().press("MoreGames"));
    h().frames(1);
    EXPECT_EQ(scene(), "Menu");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/store/apps/developer?id="), std::string::npos);
    setUrlOpenerForTests(nullptr);
}

TEST_F(MenuScreensTest, TheSoundToggleStartsFromTheRealVolumeAcrossScenes) {
    open("Settings");
    EXPECT_EQ(focused(), "Sound");
    EXPECT_TRUE(shown("SoundOff"));  // sound on: the control that turns it off
    tapKey(Key::Return);
    EXPECT_EQ(AudioListener::globalVolume(), 0);
    EXPECT_TRUE(shown("SoundOn"));
    // To the menu and back: the screen opens showing the sound off, as it is.
    EXPECT_TRUE(h().press("Home"));
    EXPECT_TRUE(reach("Menu", 1));
    EXPECT_TRUE(h().press("Settings"));
    EXPECT_TRUE(reach("Settings", 1));
    h().frames(1);
    EXPECT_EQ(AudioListener::globalVolume(), 0);
    EXPECT_TRUE(shown("SoundOn"));
    EXPECT_FALSE(shown("SoundOff"));
    tapKey(Key::Return);  // one press turns it back on
    EXPECT_EQ(AudioListener::globalVolume(), 1);
    EXPECT_TRUE(shown("SoundOff"));
    h().call("SettingsScript", "SettingsFunction", "Volume");  // unknown: nothing
    EXPECT_EQ(AudioListener::globalVolume(), 1);
}

TEST_F(MenuScreensTest, TheStoreShowsTheBalanceAndWhatTheNextCraftNeeds) {
    open("Store", {{"TotalScore", 9000}, {"Vehicle2Buyed", 1}});
    h().frames(1);
    EXPECT_EQ(text("Balance/Amount"), "9000");
    EXPECT_EQ(text("Row1/Price"), "OWNED");
    EXPECT_EQ(text("Row2/Price"), "OWNED");
    EXPECT_EQ(text("Row3/Price"), "10000");
    EXPECT_EQ(text("Goal"), "1000 more coins buy JADE HORNET.");
    EXPECT_EQ(focused(), "Close");
    h().call("StoreScript", "StoreFunction", "Open");
    h().frames(1);
    EXPECT_EQ(scene(), "Store");
    tapKey(Key::Return);
    EXPECT_EQ(scene(), "Menu");
}

TEST_F(MenuScreensTest, ALevelThatDoesNotExistLeadsBackToTheMenuWithOneLine) {
    open("Menu");
    debuglog::clear();
    rt().loadScene("Level17");
    h().frames(1);
    EXPECT_EQ(scene(), "Menu");
    ASSERT_EQ(h().log().size(), 1u);
    EXPECT_NE(h().log()[0].find("\"Level17\""), std::string::npos);
    EXPECT_NE(h().log()[0].find("loading \"Menu\" instead"), std::string::npos);
}

}  // namespace
}  // namespace ardun::test
