#include "platform/services/house_ad_overlay.hpp"

#include "platform/core/runtime.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace ardun::ads {

namespace {

// Drawn above every canvas of the game.
constexpr int kOverlaySortOrder = 10000;

ui::UIRect& stretch(SceneObject& o) {
    auto& r = o.addComponent<ui::UIRect>();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
    return r;
}

}  // namespace

SceneObject* createHouseAdOverlay(const std::string& caption, std::function<void()> onClose) {
    Runtime* rt = Runtime::current();
    if (!rt || !rt->hasScene()) return nullptr;
    Scene& scene = rt->scene();

    SceneObject& root = scene.createObject("HouseAd");
    root.addComponent<ui::Canvas>().sortOrder = kOverlaySortOrder;
    stretch(root);
    auto& backdrop = root.addComponent<ui::Image>();
    backdrop.color = Colour{0.06f, 0.07f, 0.12f, 0.96f};

    SceneObject& title = scene.createObject("Caption", &root);
    stretch(title);
    auto& text = title.addComponent<ui::Text>();
    text.text = caption;
    text.fontSize = 48;
    text.alignment = ui::TextAlignment::MiddleCenter;

    SceneObject& close = scene.createObject("Close", &root);
    auto& rect = close.addComponent<ui::UIRect>();
    rect.anchorMin = rect.anchorMax = {1, 1};
    rect.pivot = {1, 1};
    rect.anchoredPosition = {-24, -24};
    rect.sizeDelta = {160, 64};
    auto& face = close.addComponent<ui::Image>();
    face.shape = ui::ImageShape::RoundedRect;
    face.color = Colour{0.85f, 0.85f, 0.88f, 1};
    close.addComponent<ui::Button>().addListener(std::move(onClose));
    SceneObject& label = scene.createObject("Label", &close);
    stretch(label);
    auto& labelText = label.addComponent<ui::Text>();
    labelText.text = "Close";
    labelText.fontSize = 28;
    labelText.color = Colour{0.1f, 0.1f, 0.12f, 1};
    labelText.alignment = ui::TextAlignment::MiddleCenter;

    rt->bringToLife(root);
    rt->dontDestroyOnLoad(root);
    return &root;
}

void destroyHouseAdOverlay(SceneObject* overlay) {
    if (!overlay) return;
    if (Runtime* rt = Runtime::current()) rt->destroy(*overlay);
}

}  // namespace ardun::ads
