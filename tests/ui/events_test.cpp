/*
 * Drives the interface's event handling with pointers, touches, keys, pad buttons and
 * immediate-mode input, and checks which object hears what. Most tests place elements on the
 * fixture's canvas, call live() so that they take part, then feed events in and compare counters
 * or the listeners' heard lists. Elements are placed with y up from the canvas's lower-left
 * corner, while pointer positions have y down from the top of a 1280 x 800 screen. A press is tied
 * to its pointer id, so a down and its up must carry the same id.
 */
#include "ui_fixture.hpp"

using namespace ardun;
using namespace ardun::ui;
using namespace ardun::ui::test;

namespace {

using Events = UiScene;

TEST_F(Events, TopMostTouchableElementWins) {
    SceneObject& below = element("Below", {0, 0}, {200, 200});
    below.addComponent<Image>();
    SceneObject& above = element("Above", {50, 50}, {100, 100});  // later sibling: on top
    auto& aboveImg = above.addComponent<Image>();
    // Covers the same area as Above and comes later, yet the hit at its centre has to be Above,
    // because text does not take touches.
    SceneObject& label = element("Label", {50, 50}, {100, 100});
    label.addComponent<Text>().text = "labels let touches through";
    live();
    // Above spans 50 to 150 on both canvas axes, so its centre is (100, 700) on the screen: 800 -
    // 100 = 700.
    Vec2 mid = centre(above);
    EXPECT_EQ(events().hitTest(mid), &above);
    EXPECT_EQ(events().hitTest({10, 790}), &below);
    aboveImg.setEnabled(false);  // hidden controls are untouchable
    EXPECT_EQ(events().hitTest(mid), &below);
    aboveImg.setEnabled(true);
    // The image is still drawn but no longer takes touches, so the hit falls through to the
    // element underneath.
    aboveImg.raycastTarget = false;
    EXPECT_EQ(events().hitTest(mid), &below);
    below.setActive(false);
    EXPECT_EQ(events().hitTest(mid), nullptr);
    EXPECT_EQ(events().hitTest({-1, 790}), nullptr);  // off the canvas
}

TEST_F(Events, ClickOnReleaseOverTheSameButtonOnly) {
    Button& a = button("A", {0, 0}, {100, 100});
    Button& b = button("B", {200, 0}, {100, 100});
    int clicksA = 0, clicksB = 0;
    a.addListener([&] { ++clicksA; });
    b.addListener([&] { ++clicksB; });
    live();
    Vec2 pa = centre(a.gameObject()), pb = centre(b.gameObject());

    events().pointerDown(UiEvents::kMousePointer, pa);
    EXPECT_TRUE(a.isHeld());
    EXPECT_EQ(clicksA, 0);  // not on press
    events().pointerUp(UiEvents::kMousePointer, pa);
    EXPECT_EQ(clicksA, 1);
    EXPECT_FALSE(a.isHeld());

    // A click needs its down and its up on the same button. This pair starts on A and ends on B,
    // the next starts on empty canvas, and neither may change a counter.
    events().pointerDown(UiEvents::kMousePointer, pa);
    events().pointerUp(UiEvents::kMousePointer, pb);  // slid off onto another button
    events().pointerDown(UiEvents::kMousePointer, {600, 400});
    events().pointerUp(UiEvents::kMousePointer, pb);  // began on nothing
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);

    b.interactable = false;
    events().pointerDown(UiEvents::kMousePointer, pb);
    events().pointerUp(UiEvents::kMousePointer, pb);
    EXPECT_EQ(clicksB, 0);
    // Pressing by name respects interactable too: false means that nothing was pressed. For A it
    // runs the same listeners as a real click, so its count goes from 1 to 2.
    EXPECT_FALSE(pressButtonByName(rt.scene(), "B"));
    EXPECT_TRUE(pressButtonByName(rt.scene(), "A"));
    EXPECT_EQ(clicksA, 2);
}

TEST_F(Events, PointerDownAndUpReachThePressedObjectAndTouchesAreIndependent) {
    SceneObject& gas = element("GasBtn", {0, 0}, {100, 100});
    gas.addComponent<Image>();
    auto& gasL = gas.addComponent<Listener>();
    SceneObject& left = element("LeftBtn", {1000, 0}, {100, 100});
    left.addComponent<Image>();
    SceneObject& icon = element("Icon", {10, 10}, {50, 50}, &left);  // a child with no receiver
    icon.addComponent<Image>();
    auto& leftL = left.addComponent<Listener>();
    live();

    events().pointerDown(1, centre(gas));
    // Icon has no listener of its own, so the press climbs to its parent LeftBtn, whose listener
    // hears it.
    events().pointerDown(2, centre(icon));
    EXPECT_EQ(gasL.heard, (std::vector<std::string>{"down"}));
    EXPECT_EQ(leftL.heard, (std::vector<std::string>{"down"}));
    // The pause hides the controls while they are held: the release still arrives.
    gas.getComponent<Image>()->setEnabled(false);
    // The up is far from GasBtn, whose image is now off, so a new hit test could not find it. The
    // release goes to the object remembered for pointer 1 at its press; otherwise the control
    // would stay held.
    events().pointerUp(1, {600, 400});
    EXPECT_EQ(gasL.heard, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(leftL.heard.size(), 1u);  // the other touch is still held
    events().pointerUp(2, centre(icon));
    EXPECT_EQ(leftL.heard, (std::vector<std::string>{"down", "up"}));
    events().pointerUp(3, centre(icon));  // an up without a down goes nowhere
    EXPECT_EQ(leftL.heard.size(), 2u);
}

TEST_F(Events, TwoTouchesClickTwoButtonsAtOnce) {
    Button& a = button("A", {0, 0}, {100, 100});
    Button& b = button("B", {200, 0}, {100, 100});
    int clicks = 0;
    a.addListener([&] { clicks += 1; });
    // The weights 1 and 10 keep the buttons apart: one click on each makes 11, while two on the
    // same button would make 2 or 20.
    b.addListener([&] { clicks += 10; });
    live();
    events().pointerDown(7, centre(a.gameObject()));
    events().pointerDown(8, centre(b.gameObject()));
    EXPECT_TRUE(a.isHeld() && b.isHeld());
    // Released in the opposite order to the presses, so neither touch may depend on being the
    // first or the last one down.
    events().pointerUp(8, centre(b.gameObject()));
    events().pointerUp(7, centre(a.gameObject()));
    EXPECT_EQ(clicks, 11);
}

TEST_F(Events, KeyBindingsPressNamedButtons) {
    SceneObject& target = rt.scene().createObject("RaceManager", canvas);
    auto& listener = target.addComponent<Listener>();
    auto wire = [&](Button& b, const std::string& arg) {
        // arg is copied because it refers to a temporary string that is gone when wire returns.
        // The listener can be held by reference, as it lives in the scene.
        b.addListener([&listener, arg] { listener.heard.push_back("click:" + arg); });
    };
    wire(button("Pause", {0, 0}, {50, 50}), "Pause");
    SceneObject& panel = rt.scene().createObject("PauseObj", canvas);
    wire(button("PauseClose", {100, 0}, {50, 50}, &panel), "PauseClose");
    // Escape and Start share two targets: PauseClose while its panel is active, and Pause
    // otherwise. The panel starts hidden to test the second case first.
    panel.setActive(false);
    wire(button("ObjectiveClose", {200, 0}, {50, 50}), "ObjectiveClose");
    SceneObject& booster = element("Booster", {300, 0}, {50, 50});
    booster.addComponent<Image>();
    // Booster has a Listener and no Button, so its binding must deliver a down and an up instead
    // of a click.
    auto& boostL = booster.addComponent<Listener>();
    live();

    events().keyDown(Key::Escape);  // the pause panel is hidden: pause
    panel.setActive(true);
    events().padButtonDown(PadButton::Start);  // now it is shown: close it
    events().keyDown(Key::Return);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"click:Pause", "click:PauseClose",
                                                        "click:ObjectiveClose"}));
    // Both shifts held: one press, released with the last.
    events().keyDown(Key::LeftShift);
    events().keyDown(Key::RightShift);
    events().keyUp(Key::LeftShift);
    EXPECT_EQ(boostL.heard, (std::vector<std::string>{"down"}));
    events().keyUp(Key::RightShift);
    EXPECT_EQ(boostL.heard, (std::vector<std::string>{"down", "up"}));
    // No paging arrows in a race: the arrow keys press nothing.
    listener.heard.clear();
    events().keyDown(Key::Left);
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(Events, BackAndArrowKeysOnAScreenWithoutPause) {
    std::vector<std::string> heard;
    for (const char* n : {"BackBtn", "LeftBtn"}) {
        // Both buttons share one spot, which does no harm because the keys find them by name or
        // argument and not by position.
        Button& b = button(n, {0, 0}, {50, 50});
        UiListener l;
        l.handler = "PauseFunction";  // any handler; the argument names the control
        // BackBtn is found by its object name, while LeftBtn gets the argument "Left", which
        // differs from its name.
        l.argument = std::string(n) == "LeftBtn" ? "Left" : n;
        b.onClick.push_back(l);
        b.addListener([&heard, n] { heard.push_back(n); });
    }
    live();
    events().keyDown(Key::Escape);
    events().keyDown(Key::Left);  // the arrow object "LeftBtn" calls its handler with "Left"
    EXPECT_EQ(heard, (std::vector<std::string>{"BackBtn", "LeftBtn"}));
}

TEST_F(Events, ImmediateModeButtonClicksOnceOnRelease) {
    struct Gui : Component {
        int clicks = 0;
        void OnGUI() override {
            gui::label({10, 10, 200, 30}, "02:05");
            if (gui::button({10, 50, 100, 40}, "Go")) ++clicks;
        }
    };
    SceneObject& o = rt.scene().createObject("Gui", canvas);
    auto& g = o.addComponent<Gui>();
    live();
    // Each step feeds the pointer before running the frame, since OnGUI reads that state during
    // the frame. The point (50, 70) lies inside the button, which covers x 10 to 110 and y 50 to
    // 90.
    auto step = [&](bool down, bool up) {
        gui::feedPointer({50, 70}, down, up);
        rt.runFrame(1.0f / 60);
    };
    step(true, false);
    EXPECT_EQ(g.clicks, 0);
    step(false, true);
    step(false, false);
    EXPECT_EQ(g.clicks, 1);  // two GUI passes per frame, one click
    auto drawn = collectUi(rt.scene(), 1280, 800);
    // The label and the button are listed in the order in which OnGUI issued them.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, UiElementKind::GuiLabel);
    EXPECT_EQ(drawn[0].text, "02:05");
    EXPECT_EQ(drawn[1].kind, UiElementKind::GuiButton);
}

}  // namespace
