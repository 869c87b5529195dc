/*
 * Loads interface scenes from JSON text and checks that the listeners written there reach their
 * handlers, or are reported when they are wrong. The fixture registers the component types and
 * sets the screen size, load() parses the text and hands the scene to the runtime, and the tests
 * then press buttons or read the errors. The handlers record their calls in a Listener's heard
 * list, which shows both the order and the arguments.
 */
#include "platform/core/scene_loader.hpp"
#include "ui_fixture.hpp"

using namespace ardun;
using namespace ardun::ui;
using namespace ardun::ui::test;

namespace {

// The target "@rm" refers to the id of the first object, not to its name. Anchors and pivots share
// a corner on most elements, so sizeDelta is the plain size and anchoredPosition the distance from
// that corner.
const char* kPauseScene = R"({
  "objects": [
    {"id": "rm", "name": "RaceManager", "components": [{"type": "UiTestListener"}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 800]}],
     "children": [
       {"name": "Health", "components": [
          {"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
           "anchoredPosition": [20, -20], "sizeDelta": [300, 24]},
          {"type": "Image", "color": "#d03030", "fillMethod": "Horizontal", "fillAmount": 0.5}]},
       {"name": "SpeedText", "components": [
          {"type": "UIRect", "sizeDelta": [200, 40]},
          {"type": "Text", "text": "0m/h", "fontSize": 28, "alignment": "MiddleCenter"}]},
       {"name": "Pause", "components": [
          {"type": "UIRect", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
           "sizeDelta": [80, 80]},
          {"type": "Image", "shape": "Circle"},
          {"type": "Button", "onClick": [
             {"target": "@rm", "handler": "PauseFunction", "argument": "Pause"}]}]},
       {"name": "Booster", "components": [
          {"type": "UIRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
           "sizeDelta": [120, 120]},
          {"type": "Image", "shape": "RoundedRect", "cornerRadius": 20},
          {"type": "PointerTrigger",
           "onPointerDown": [{"target": "@rm", "handler": "NitroFunction", "argument": "Booster"}],
           "onPointerUp": [{"target": "@rm", "handler": "NitroFunction1", "argument": "Booster"}]}]}
     ]}
  ]
})";

struct UiSceneFile : ::testing::Test {
    Runtime rt;
    SceneLoader loader{"."};
    // Types must be registered before load(), because the scene text refers to them by these
    // names. "UiTestListener" is the name under which the tests' own Listener can be used there.
    void SetUp() override {
        registerUiComponents();
        registerComponent<Listener>("UiTestListener");
        setUiScreenSize(1280, 800);
    }
    // Returns the errors, with an empty list meaning success. The runtime's scene is replaced only
    // if the loader produced one, so check the list before using rt.scene().
    std::vector<SceneLoadError> load(const char* text) {
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(text, "test.scene.json", "Race", errors);
        if (scene) rt.setScene(std::move(scene));
        return errors;
    }
};

TEST_F(UiSceneFile, ButtonsAndTriggersCallTheirHandlersWithTheirArguments) {
    auto errors = load(kPauseScene);
    ASSERT_TRUE(errors.empty()) << errors.front().text();
    rt.runFrame(1.0f / 60);
    auto& heard = rt.scene().find("RaceManager")->getComponent<Listener>()->heard;

    EXPECT_TRUE(pressButtonByName(rt.scene(), "Pause"));
    EXPECT_EQ(heard, (std::vector<std::string>{"Pause:Pause"}));
    // The scene has no such button, so the call reports false and heard stays as it was.
    EXPECT_FALSE(pressButtonByName(rt.scene(), "PauseHome"));

    // A tap on the pause button in its top-right corner, then the booster held and let go.
    UiEvents& ev = rt.scene().service<UiEvents>();
    // Pause covers x 1200 to 1280 and y 0 to 80. The point is about 42 from the centre (1240, 40),
    // outside the drawn circle of radius 40, so the hit goes by the rectangle and not by the
    // shape.
    ev.pointerDown(1, {1270, 10});
    ev.pointerUp(1, {1270, 10});
    // Booster covers x 1160 to 1280 and y 680 to 800. Its trigger has separate lists for down and
    // up, so one tap gives two calls.
    ev.pointerDown(2, {1200, 780});
    ev.pointerUp(2, {1200, 780});
    EXPECT_EQ(heard, (std::vector<std::string>{"Pause:Pause", "Pause:Pause", "Nitro:Booster",
                                               "Nitro1:Booster"}));

    auto drawn = collectUi(rt.scene(), 1280, 800);
    // Two images with handlers make up the rest: Button and PointerTrigger add no drawn elements
    // of their own.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].object, "Health");
    EXPECT_EQ(drawn[0].rect, (ScreenRect{20, 20, 300, 24}));
    EXPECT_FLOAT_EQ(drawn[0].fillAmount, 0.5f);
    EXPECT_EQ(drawn[1].text, "0m/h");
    // No anchors are given for this one, and it ends up centred: (1280 - 200) / 2 = 540 and (800 -
    // 40) / 2 = 380.
    EXPECT_EQ(drawn[1].rect, (ScreenRect{540, 380, 200, 40}));
}

TEST_F(UiSceneFile, ListenerMistakesAreReportedWithTheField) {
    struct Case {
        const char* listener;
        const char* expected;
    };
    // In order: a target without that handler, an id that no object has, no target at all, and an
    // argument that is a number instead of a string.
    const Case cases[] = {
        {R"({"target": "@rm", "handler": "NoSuchHandler"})", "no component with a handler"},
        {R"({"target": "@nobody", "handler": "PauseFunction"})", "nobody"},
        {R"({"handler": "PauseFunction"})", "target"},
        {R"({"target": "@rm", "handler": "PauseFunction", "argument": 3})", "argument"},
    };
    for (const auto& c : cases) {
        // Everything around the listener is valid, so the first error has to come from the
        // listener under test.
        std::string text = std::string(R"({"objects": [
          {"id": "rm", "name": "RaceManager", "components": [{"type": "UiTestListener"}]},
          {"name": "B", "components": [{"type": "Button", "onClick": [)") +
                           c.listener + "]}]}]}";
        auto errors = load(text.c_str());
        ASSERT_FALSE(errors.empty()) << c.listener;
        EXPECT_NE(errors.front().text().find(c.expected), std::string::npos)
            << errors.front().text();
        // The message must also name the field that holds the listener, so that the author of a
        // scene can find the mistake.
        EXPECT_NE(errors.front().text().find("onClick"), std::string::npos)
            << errors.front().text();
    }
}

}  // namespace
