// The level selection on its real scene: the page it opens on, the locks, paging, taps on
// locked, hidden and unlocked levels, and the keyboard focus over the levels.
#include "menus/level_selection.hpp"

#include "menus/loading.hpp"
#include "menus_fixture.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/ui.hpp"

namespace ardun::test {
namespace {

class LevelSelectionTest : public MenuTest {
  protected:
    void openWith(const Career& career) {
        open("LevelSelection", career);
        levels = rt().scene().findObjectOfType<LevelSelection>();
        ASSERT_NE(levels, nullptr);
    }
    float cameraX() { return obj("MainCamera")->transform().position().x; }
    float buttonX(int n) { return obj("Level" + std::to_string(n))->transform().position().x; }
    int locksShown() {
        int n = 0;
        for (int i = 1; i <= 16; ++i) n += shown("Badge" + std::to_string(i) + "/Lock");
        return n;
    }

    LevelSelection* levels = nullptr;
};

TEST_F(LevelSelectionTest, OpensOnThePageOfTheNewestUnlockedLevel) {
    struct Case {
        const char* name;
        Career career;
        int page;
        int selected;
        int locks;
        const char* focus;
    };
    const Case cases[] = {
        {"fresh store", {}, 1, 1, 15, "Level1"},
        {"five unlocked", {{"UnlockedLevels", 5}}, 2, 5, 11, "Level5"},
        {"thirteen unlocked", {{"UnlockedLevels", 13}}, 4, 13, 3, "Level13"},
        {"every level won", {{"UnlockedLevels", 17}}, 4, 17, 0, "Level16"},
        {"a count of 1000", {{"UnlockedLevels", 1000}}, 4, 1000, 0, "Level16"},
        {"a damaged count of 0", {{"UnlockedLevels", 0}}, 1, 1, 15, "Level1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.career);
        h().seconds(2);  // the slides have settled
        EXPECT_EQ(levels->CountForPlanet, c.page);
        EXPECT_FLOAT_EQ(cameraX(), 22.0f * float(c.page - 1));
        EXPECT_EQ(pref("SelectedLevel"), c.selected);
        EXPECT_GE(pref("UnlockedLevels"), 1);
        EXPECT_EQ(locksShown(), c.locks);
        EXPECT_EQ(shown("LeftBtn"), c.page >= 2);
        EXPECT_EQ(shown("RightBtn"), c.page <= 3);
        EXPECT_EQ(focused(), c.focus);
        // The page's buttons stand beside the camera, the others out of view.
        const float shownX[] = {2.14f, 2.88f, 2.8f, 1.97f};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(buttonX(4 * (c.page - 1) + k + 1), cameraX() + shownX[k], 1e-3);
        EXPECT_GT(std::abs(buttonX(c.page == 1 ? 5 : 1) - cameraX()), 12.0f);
    }
}

TEST_F(LevelSelectionTest, PagingTurnsAtOnceAndLaysOutASecondLater) {
    openWith({{"UnlockedLevels", 13}});
    h().seconds(2);
    // Right on the last page changes nothing: no fade, no delayed layout.
    EXPECT_TRUE(h().call("MainCamera", "LevelSelFunction", "Right"));
    EXPECT_EQ(levels->CountForPlanet, 4);
    EXPECT_FALSE(levels->IsInvoking());

    openWith({});
    EXPECT_TRUE(h().call("MainCamera", "LevelSelFunction", "Left"));
    EXPECT_EQ(levels->CountForPlanet, 1);
    EXPECT_FALSE(levels->IsInvoking());
    // Two quick presses: page 3 at once; both delayed layouts read page 3.
    h().call("MainCamera", "LevelSelFunction", "Right");
    h().frames(3);
    h().call("MainCamera", "LevelSelFunction", "Right");
    EXPECT_EQ(levels->CountForPlanet, 3);
    h().seconds(0.9);
    EXPECT_FLOAT_EQ(cameraX(), 0);  // still dark, not yet moved
    EXPECT_GT(*ui::uiOpacity(*obj("BlackImage")), 0.3f);
    h().seconds(0.2);
    EXPECT_FLOAT_EQ(cameraX(), 44);
    h().seconds(3);
    EXPECT_NEAR(*ui::uiOpacity(*obj("BlackImage")), 0, 1e-3);
    EXPECT_NEAR(buttonX(9), 46.14f, 1e-3);
    // An unknown name does nothing; the back button leads to the menu.
    EXPECT_TRUE(h().call("MainCamera", "LevelSelFunction", "Up"));
    EXPECT_EQ(levels->CountForPlanet, 3);
    EXPECT_TRUE(h().call("MainCamera", "LevelSelFunction", "BackBtn"));
    h().frames(1);
    EXPECT_EQ(scene(), "Menu");
}

TEST_F(LevelSelectionTest, OnlyATapOnAnUnlockedShownLevelGoesOn) {
    openWith({{"UnlockedLevels", 5}});
    h().seconds(2);
    tapAt(onScreen("Level6"));  // locked
    EXPECT_EQ(scene(), "LevelSelection");
    tapAt({640, 400});  // nothing there
    EXPECT_EQ(scene(), "LevelSelection");
    obj("Level5")->setActive(false);  // an unlocked level whose button is hidden
    const Vec2 five = onScreen("Level5");
    tapAt(five);
    EXPECT_EQ(scene(), "LevelSelection");
    EXPECT_EQ(pref("SelectedLevel"), 5);  // as start-up set it
    obj("Level5")->setActive(true);
    h().frames(1);
    input().pointerPress(five);
    h().frames(1);
    input().pointerRelease(five);
    h().frames(1);
    EXPECT_EQ(pref("SelectedLevel"), 5);
    EXPECT_EQ(Loading::LevelToLoad, std::optional<std::string>("VehicleSel"));
    EXPECT_EQ(scene(), "Loading");
}

TEST_F(LevelSelectionTest, TouchingLevel2WithEveryLevelWonReplacesTheSelection) {
    openWith({{"UnlockedLevels", 17}});
    h().seconds(2);
    h().call("MainCamera", "LevelSelFunction", "Left");
    h().call("MainCamera", "LevelSelFunction", "Left");
    h().call("MainCamera", "LevelSelFunction", "Left");
    h().seconds(2);
    ASSERT_EQ(levels->CountForPlanet, 1);
    // A finger this time: the first touch is the primary pointer.
    const Vec2 two = onScreen("Level2");
    input().touchBegin(3, two);
    h().frames(1);
    input().touchEnd(3, two);
    h().frames(1);
    EXPECT_EQ(pref("SelectedLevel"), 2);
    EXPECT_EQ(scene(), "Loading");
}

TEST_F(LevelSelectionTest, TheFocusWalksTheUnlockedLevelsAndTurnsThePageAtTheEdges) {
    openWith({{"UnlockedLevels", 6}});
    h().seconds(2);
    EXPECT_EQ(focused(), "Level6");
    EXPECT_TRUE(focusRingDrawn());
    tapKey(Key::Down);  // level 7 is locked: the focus stays
    EXPECT_EQ(focused(), "Level6");
    tapKey(Key::Up);
    EXPECT_EQ(focused(), "Level5");
    tapKey(Key::Up);  // past the page's first level: back to planet 1, on its last level
    EXPECT_EQ(levels->CountForPlanet, 1);
    h().seconds(2);
    EXPECT_EQ(focused(), "Level4");
    tapKey(Key::Down);  // and down again turns forward
    EXPECT_EQ(levels->CountForPlanet, 2);
    h().seconds(2);
    EXPECT_EQ(focused(), "Level5");
    tapKey(Key::Right);  // planet 3 has nothing unlocked: the focus waits on the arrow
    h().seconds(2);
    EXPECT_EQ(levels->CountForPlanet, 3);
    EXPECT_EQ(focused(), "RightBtn");
    tapKey(Key::Left);
    h().seconds(2);
    EXPECT_EQ(focused(), "Level6");
    tapKey(Key::Return);
    EXPECT_EQ(pref("SelectedLevel"), 6);
    EXPECT_EQ(scene(), "Loading");
}

}  // namespace
}  // namespace ardun::test
