// The loading screen's labels and hand-over on their exact timing, and the intro story: its
// font size for the screen, the typing and the hand-over to level 1.
#include <vector>

#include "menus/intro_script.hpp"
#include "menus/loading.hpp"
#include "menus_fixture.hpp"
#include "platform/core/runtime.hpp"
#include "platform/render/window.hpp"

namespace ardun::test {
namespace {

using LoadingTest = MenuTest;

TEST_F(LoadingTest, LabelsFillOnTheirTimingAndTheTargetOpensAfterAbout5_7s) {
    setScreenSleepAllowed(true);
    open("Loading");
    // The scene's own "0%" goes, so the first call's label shows.
    obj("Percent")->getComponent<ui::Text>()->text.clear();
    const double start = rt().time().time;
    std::vector<std::string> labels;
    double changedAt = -1;
    while (scene() == "Loading" && rt().time().time - start < 8) {
        std::string t = text("Percent");
        if (labels.empty() || labels.back() != t) labels.push_back(t);
        h().frames(1);
        changedAt = rt().time().time - start;
    }
    ASSERT_GE(labels.size(), 6u);
    // Each call shows the progress of the one before.
    EXPECT_EQ(labels[1], "0%");
    EXPECT_EQ(labels[2], "4%");
    EXPECT_EQ(labels[3], "9%");
    EXPECT_EQ(labels[labels.size() - 3], "95%");
    EXPECT_EQ(labels[labels.size() - 2], "99%");
    EXPECT_EQ(labels.back(), "100%");
    EXPECT_NEAR(changedAt, 5.725, 0.03);
    // Nobody named a target: start-up goes on to the main menu, and creates the balance. The
    // screen may no longer dim or lock while the game runs.
    EXPECT_FALSE(screenSleepAllowed());
    EXPECT_EQ(scene(), "Menu");
    EXPECT_EQ(pref("TotalScore"), 0);
    EXPECT_TRUE(has("TotalScore"));
}

TEST_F(LoadingTest, ABarThatStartsFullStillMovesOnAndTheTargetIsKept) {
    open("Loading");
    // Before the first call (0.025 s in), as a scene value of 1 would have it.
    rt().scene().findObjectOfType<Loading>()->Temp = 1;
    EXPECT_TRUE(reach("Menu", 1.0));
    // A second visit with no new target opens the same scene as the last one.
    Loading::LevelToLoad = "Store";
    rt().loadScene("Loading");
    EXPECT_TRUE(reach("Store", 7));
    rt().loadScene("Loading");
    EXPECT_TRUE(reach("Store", 7));
}

TEST_F(LoadingTest, TheIntroTypesItsStoryThenHandsOverToLevel1) {
    struct Case {
        int width, height, fontSize;
    };
    for (const Case& c : {Case{1280, 800, 25}, Case{1080, 675, 21}}) {
        SCOPED_TRACE(c.width);
        AppOptions o;
        o.width = c.width;
        o.height = c.height;
        open("IntroScene", {{"SelectedLevel", 6}}, o);
        EXPECT_EQ(obj("Story")->getComponent<ui::GUIText>()->fontSize, c.fontSize);
    }
    EXPECT_EQ(text("Story").size(), 1u);  // one letter a frame's wait in
    h().frames(340);                      // two frames a letter at 60 a second
    EXPECT_EQ(text("Story"), IntroScript::kStory);
    EXPECT_EQ(IntroScript::kStory.size(), 164u);
    h().until([&] { return rt().time().timeSinceLevelLoad >= 14.9; }, 20);
    EXPECT_EQ(scene(), "IntroScene");
    EXPECT_TRUE(reach("Loading", 0.3));
    EXPECT_EQ(Loading::LevelToLoad, std::optional<std::string>("Level1"));
    EXPECT_EQ(pref("IntroLevelDone"), 1);
}

}  // namespace
}  // namespace ardun::test
