/*
 * Builds and removes the full-screen object that stands for a house ad. The root carries the
 * canvas, the backdrop and a delay component; beneath it sit the caption and a close button that
 * starts inactive. Once the tree is complete it is brought to life, kept across scene loads and
 * made the owner of input. Pressing the button just runs the caller's callback, and the caller
 * then removes the overlay through destroyHouseAdOverlay.
 */
#include "platform/services/house_ad_overlay.hpp"

#include "platform/core/runtime.hpp"
#include "platform/services/settings.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_events.hpp"

namespace ardun::ads {

namespace {

// Drawn above every canvas of the game.
constexpr int kOverlaySortOrder = 10000;
constexpr float kDefaultCloseDelay = 2.0f;

// Shows the close button once the ad has been on screen for a while, counted in unscaled
// time (an ad over a paused game still becomes closable).
class CloseButtonDelay : public Component {
  public:
    CloseButtonDelay(SceneObject& close, float delay) : close_(&close), delay_(delay) {}
    void Update() override {
        const double now = Runtime::get().time().unscaledTime;
        // Time counts from the first Update, not from construction; -1 means not started yet.
        if (start_ < 0) start_ = now;
        // The small tolerance absorbs rounding: with a start of 10 and a delay of 2, the button
        // appears in the frame that reaches 12.
        if (now - start_ + 1e-9 < delay_) return;
        if (auto* c = close_.get()) c->setActive(true);
        // The work is done once, so the component switches itself off.
        setEnabled(false);
    }

  private:
    Ref<SceneObject> close_;
    float delay_;
    double start_ = -1;
};

// While the ad shows, Enter, Escape and the pad's B press its close button, and nothing
// else in the game hears any input.
std::vector<ui::UiKeyBinding> overlayBindings() {
    // The string must match the name given to the button object in createHouseAdOverlay.
    return {{{Key::Return, Key::Escape}, {PadButton::B}, ui::UiBindingAction::Click, {"Close"}}};
}

// Anchors on opposite corners with no extra size make the rectangle fill its parent.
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
    // Checked before anything is created, so a null result leaves no objects behind.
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
    close.setActive(false);
    auto& rect = close.addComponent<ui::UIRect>();
    // Anchor and pivot share the (1, 1) corner, so the offset of -24 leaves a 24-unit margin on
    // both edges, and the 160-wide button reaches 184 units in.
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

    // Sits on the root rather than on the button, which is inactive until this component activates
    // it.
    root.addComponent<CloseButtonDelay>(
        close, settings::getFloat("AdCloseDelaySeconds", kDefaultCloseDelay));

    rt->bringToLife(root);
    rt->dontDestroyOnLoad(root);
    ui::setInputOwner(root, overlayBindings());
    return &root;
}

void destroyHouseAdOverlay(SceneObject* overlay) {
    if (!overlay) return;
    // Input is given back while the object still exists, before it is destroyed.
    ui::clearInputOwner(*overlay);
    if (Runtime* rt = Runtime::current()) rt->destroy(*overlay);
}

}  // namespace ardun::ads
