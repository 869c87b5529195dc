// Keyboard and gamepad focus: moving, pressing, going back, groups taking over, and the
// keys a focused screen keeps from the key bindings.
#include <gtest/gtest.h>

#include <variant>

#include "platform/input/input.hpp"
#include "ui_fixture.hpp"

namespace ardun::ui::test {
namespace {

// A running scene fed by Input, with a 3 × 2 grid of buttons under a focus group:
//   A B C
//   D E F      and "Back" at the top left, off the grid.
struct Focus : UiScene {
    Input input;
    UiInputSystem uiInput;
    FocusGroup* group = nullptr;
    std::vector<std::string> clicks;

    void SetUp() override {
        UiScene::SetUp();
        rt.addSystem(&input);
        rt.addSystem(&uiInput);
        const char* names[] = {"A", "B", "C", "D", "E", "F"};
        for (int i = 0; i < 6; ++i) add(names[i], {300.0f + 250 * (i % 3), 500.0f - 200 * (i / 3)});
        add("Back", {20, 700});
        group = &canvas->addComponent<FocusGroup>();
        group->firstSelected.reset(rt.scene().find("E"));
        group->backButton.reset(rt.scene().find("Back"));
        live();
    }
    void TearDown() override {
        rt.removeSystem(&uiInput);
        rt.removeSystem(&input);
    }
    Button& add(const std::string& name, Vec2 pos, SceneObject* parent = nullptr) {
        Button& b = button(name, pos, {200, 80}, parent);
        b.addListener([this, name] { clicks.push_back(name); });
        return b;
    }
    std::string focused() {
        SceneObject* o = group->focused();
        return o ? o->name : "";
    }
    void tapKey(Key k) {
        input.pressKey(k);
        live();
        input.releaseKey(k);
        live();
    }
    void tapPad(PadButton b) {
        input.pressPadButton(b);
        live();
        input.releasePadButton(b);
        live();
    }
};

TEST_F(Focus, KeysAndPadMoveThroughTheGridPressAndGoBack) {
    EXPECT_EQ(focused(), "E");  // the screen's main button first
    struct Step {
        std::variant<Key, PadButton> input;
        const char* focusAfter;
    };
    const Step steps[] = {
        {Key::Up, "B"},
        {Key::Up, "Back"},  // the nearest that way, though off the grid
        {Key::Down, "A"},
        {Key::Right, "B"},
        {Key::Right, "C"},
        {Key::Right, "C"},  // nothing further: it stays
        {PadButton::DpadDown, "F"},
        {PadButton::DpadLeft, "E"},
        {Key::Tab, "F"},
        {Key::Tab, "Back"},  // reading order wraps to the top
        {Key::Tab, "A"},
    };
    for (const Step& s : steps) {
        if (auto* k = std::get_if<Key>(&s.input))
            tapKey(*k);
        else
            tapPad(std::get<PadButton>(s.input));
        EXPECT_EQ(focused(), s.focusAfter);
    }
    input.pressKey(Key::LeftShift);
    tapKey(Key::Tab);
    input.releaseKey(Key::LeftShift);
    EXPECT_EQ(focused(), "Back");

    tapKey(Key::Right);  // from Back the nearest to the right is A
    tapKey(Key::Return);
    tapKey(Key::Space);
    tapPad(PadButton::A);
    tapKey(Key::Escape);
    tapPad(PadButton::B);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "A", "A", "Back", "Back"}));
}

TEST_F(Focus, HeldArrowRepeatsOnWallTimeEvenWhilePaused) {
    rt.setTimeScale(0);
    group->focus(rt.scene().find("D"));
    input.pressKey(Key::Right);
    live();
    EXPECT_EQ(focused(), "E");
    for (int i = 0; i < 20; ++i) live();  // a third of a second: not yet
    EXPECT_EQ(focused(), "E");
    for (int i = 0; i < 12; ++i) live();
    EXPECT_EQ(focused(), "F");
    input.releaseKey(Key::Right);
    live();
}

TEST_F(Focus, FocusedGroupKeepsItsKeysFromTheBindingsAndADialogTakesOver) {
    // Bound names the keys would otherwise press: "Play" by Enter, "Left" by the left arrow.
    add("Play", {300, 100});
    add("Left", {20, 100});
    live();
    group->focus(rt.scene().find("B"));
    tapKey(Key::Return);
    tapKey(Key::Left);
    EXPECT_EQ(clicks, (std::vector<std::string>{"B"}));
    EXPECT_EQ(focused(), "A");

    // A dialog with a higher priority takes the keys while it is on screen; one parked off
    // screen (as the quit panel is) does not.
    SceneObject& dialog = element("Dialog", {400, 300}, {500, 300});
    add("Yes", {20, 20}, &dialog);
    add("No", {280, 20}, &dialog);
    auto& modal = dialog.addComponent<FocusGroup>();
    modal.priority = 1;
    dialog.transform().setLocalPosition({0, 1000, 0});
    live();
    EXPECT_EQ(rt.scene().service<FocusNavigator>().active(), group);
    dialog.transform().setLocalPosition({0, 0, 0});
    live();
    EXPECT_EQ(rt.scene().service<FocusNavigator>().active(), &modal);
    tapKey(Key::Right);
    tapKey(Key::Return);
    tapKey(Key::Escape);  // no back button on the dialog: Escape passes on, presses nothing
    EXPECT_EQ(clicks.back(), "No");
    dialog.setActive(false);
    live();
    EXPECT_EQ(rt.scene().service<FocusNavigator>().active(), group);
    EXPECT_EQ(focused(), "A");  // the screen kept its place

    // With no group at all the bindings work as before.
    group->setEnabled(false);
    live();
    clicks.clear();
    tapKey(Key::Return);
    tapKey(Key::Left);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Play", "Left"}));
}

TEST_F(Focus, ScreenItemsMovesAndThePointer) {
    // A button that is not an interface Button (a world-space level), and arrows that page.
    SceneObject& level = rt.scene().createObject("Level7", canvas);
    int levelPresses = 0;
    std::vector<FocusMove> paged;
    group->extraItems = [&] {
        return std::vector<FocusItem>{{&level, {1000, 600, 100, 100}, [&] { ++levelPresses; }}};
    };
    group->onMove = [&](FocusMove m) {
        if (m != FocusMove::Left) return false;
        paged.push_back(m);
        return true;
    };
    group->focus(rt.scene().find("F"));
    tapKey(Key::Down);
    EXPECT_EQ(focused(), "Level7");
    tapKey(Key::Return);
    tapKey(Key::Left);  // taken by the screen: the focus stays
    EXPECT_EQ(levelPresses, 1);
    EXPECT_EQ(paged.size(), 1u);
    EXPECT_EQ(focused(), "Level7");

    // The mouse moving onto a button focuses it; a press elsewhere does not.
    input.pointerMove({10, 10});
    live();
    input.pointerMove(centre(*rt.scene().find("C")));
    live();
    EXPECT_EQ(focused(), "C");

    // The ring is drawn around the focused item, outside its rect.
    auto drawn = collectUi(rt.scene(), 1280, 800);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().kind, UiElementKind::FocusRing);
    EXPECT_EQ(drawn.back().object, "C");
    ScreenRect c = rt.scene().find("C")->getComponent<UIRect>()->screenRect();
    EXPECT_LT(drawn.back().rect.x, c.x);
    EXPECT_GT(drawn.back().rect.x + drawn.back().rect.width, c.x + c.width);
}

}  // namespace
}  // namespace ardun::ui::test
