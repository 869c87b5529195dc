// A running scene with a canvas, and helpers to add UI objects to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/ui/ui.hpp"

namespace ardun::ui::test {

// Records what it hears: handler calls and pointer events.
class Listener : public Component, public PointerEvents {
  public:
    std::vector<std::string> heard;
    static void describe(TypeBuilder<Listener>& t) {
        t.handler("PauseFunction", &Listener::PauseFunction)
            .handler("NitroFunction", &Listener::NitroFunction)
            .handler("NitroFunction1", &Listener::NitroFunction1);
    }
    void PauseFunction(std::string b) { heard.push_back("Pause:" + b); }
    void NitroFunction(std::string b) { heard.push_back("Nitro:" + b); }
    void NitroFunction1(std::string b) { heard.push_back("Nitro1:" + b); }
    void onPointerDown() override { heard.push_back("down"); }
    void onPointerUp() override { heard.push_back("up"); }
};

struct UiScene : ::testing::Test {
    Runtime rt;
    SceneObject* canvas = nullptr;

    void SetUp() override {
        registerUiComponents();
        registerComponent<Listener>("UiTestListener");
        setUiScreenSize(1280, 800);
        auto scene = std::make_unique<Scene>("UiTest");
        canvas = &scene->createObject("Canvas");
        canvas->addComponent<Canvas>();
        rt.setScene(std::move(scene));
    }

    // A child with a UIRect at `pos` (lower-left corner, canvas units) and `size`, anchored
    // to the parent's lower-left corner.
    SceneObject& element(const std::string& name, Vec2 pos, Vec2 size,
                         SceneObject* parent = nullptr) {
        SceneObject& o = rt.scene().createObject(name, parent ? parent : canvas);
        auto& r = o.addComponent<UIRect>();
        r.anchorMin = r.anchorMax = {0, 0};
        r.pivot = {0, 0};
        r.anchoredPosition = pos;
        r.sizeDelta = size;
        return o;
    }
    Button& button(const std::string& name, Vec2 pos, Vec2 size, SceneObject* parent = nullptr) {
        SceneObject& o = element(name, pos, size, parent);
        o.addComponent<Image>();
        return o.addComponent<Button>();
    }
    void live() { rt.runFrame(1.0f / 60); }
    UiEvents& events() { return rt.scene().service<UiEvents>(); }
};

// Pixel centre of an element laid out on the current screen.
inline Vec2 centre(const SceneObject& o) {
    ScreenRect r = o.getComponent<UIRect>()->screenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

}  // namespace ardun::ui::test
