/*
 * Keeps the current page in CountForPlanet and lets the view follow it: the arrows on each frame,
 * the camera and the button slides when CamMoveFunction runs. An arrow press changes the count at
 * once, while turnPage holds the camera jump back for a second until the overlay has darkened.
 * Taps and the focus group both end in chooseLevel, which checks the unlocked count before it
 * stores the level and leaves for the loading scene. OnFieldsRead has to come before Start,
 * because Start paints the button faces from the accents collected there.
 */
#include "menus/level_selection.hpp"

#include <algorithm>
#include <cmath>

#include "menus/loading.hpp"
#include "menus/planets.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/tween/tweens.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/ui.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace {

// One button's move along x. `index` counts from 0, unlike the level numbers used elsewhere here,
// and `local` picks the space in which `x` is measured.
struct Slide {
    int index;
    float x;
    float duration;
    bool local;
};

// The page layout: where each page's buttons come to rest and where the neighbours' buttons
// park, in the order the slides start.
const std::vector<Slide>& layoutOf(int page) {
    // Resting places repeat one page width apart: the second button of a page stops at 2.88,
    // 24.88, 46.88 or 68.88, which is 22 * (page - 1) + 2.88. A change to kPageWidth therefore
    // needs new numbers here too.
    static const std::vector<Slide> pages[4] = {
        {{0, 2.14f, 0.2f, false},
         {1, 2.88f, 0.4f, false},
         {2, 2.8f, 0.6f, false},
         {3, 1.97f, 0.8f, false},
         {4, 20.5f, 0.2f, true},
         {5, 19.81f, 0.4f, false},
         {6, 19.63f, 0.6f, false},
         {7, 18.65f, 0.8f, false}},
        {{0, -1.5f, 0.2f, false},
         {1, -2.19f, 0.4f, false},
         {2, -2.37f, 0.6f, false},
         {3, -3.35f, 0.8f, false},
         {4, 24.14f, 0.2f, true},
         {5, 24.88f, 0.4f, false},
         {6, 24.8f, 0.6f, false},
         {7, 23.97f, 0.8f, false}},
        {{8, 46.14f, 0.2f, true},
         {9, 46.88f, 0.4f, false},
         {10, 46.8f, 0.6f, false},
         {11, 45.97f, 0.8f, false},
         {4, 20.5f, 0.2f, true},
         {5, 19.81f, 0.4f, false},
         {6, 19.63f, 0.6f, false},
         {7, 18.65f, 0.8f, false},
         {12, 65.5f, 0.2f, true},
         {13, 65.81f, 0.4f, false},
         {14, 65.63f, 0.6f, false},
         {15, 64.65f, 0.8f, false}},
        {{8, 43.5f, 0.2f, true},
         {9, 43.81f, 0.4f, false},
         {10, 43.63f, 0.6f, false},
         {11, 42.65f, 0.8f, false},
         {12, 68.14f, 0.2f, true},
         {13, 68.88f, 0.4f, false},
         {14, 68.8f, 0.6f, false},
         {15, 67.97f, 0.8f, false}},
    };
    // `page` must be 1 to 4, as nothing is checked here; CamMoveFunction tests its count before it
    // asks.
    return pages[page - 1];
}

// Integer division groups the levels: with four per planet, level 4 gives 3 / 4 + 1 = 1 and level
// 5 gives 4 / 4 + 1 = 2.
int pageOf(int level) { return (level - 1) / kLevelsPerPlanet + 1; }

}  // namespace

// A non-empty return value carries the reason why the planets could not be read. The accents are
// stored in planet order, so planet p is found at index p - 1.
std::string LevelSelection::OnFieldsRead() {
    std::string error;
    const auto* planets = planetsOf(SceneLoader::loadingScenesDir(), error);
    if (!planets) return error;
    for (const Planet& p : *planets) accents_.push_back(p.accent);
    return {};
}

int LevelSelection::unlockedLevels() const { return keys::UnlockedLevels.get(); }

// Takes a level number from 1 and gives null for one outside `Levels`, so callers can pass 0 or a
// number past the end and need only test the result.
SceneObject* LevelSelection::levelButton(int n) const {
    return n >= 1 && size_t(n) <= Levels.size() ? Levels[size_t(n - 1)].get() : nullptr;
}

// Turns the layout's index from 0 into a level number from 1. A button that is not there is passed
// over, and the rest of the page still slides.
void LevelSelection::slide(int index, float x, float duration, bool local) {
    if (SceneObject* b = levelButton(index + 1))
        tweensOf(*b).slide(*b, Axis::X, x, duration, Ease::InBack,
                           local ? TweenSpace::Local : TweenSpace::World);
}

void LevelSelection::Start() {
    // The page starts at 1 whatever value the scene gave the field; the steps further down move it
    // on to suit the progress.
    CountForPlanet = 1;
    GuiTextureSizer(BlackImage.get(), 1280, 800);
    // Only the first page's own four buttons slide in here. The layout's other four entries park
    // the second page's buttons and are used when CamMoveFunction shows page 1.
    for (const Slide& s : layoutOf(1))
        if (s.index < 4) slide(s.index, s.x, s.duration, s.local);
    // Both keys must exist before the reads below; a value already saved is kept.
    keys::SelectedLevel.createIfMissing(1);
    keys::UnlockedLevels.createIfMissing(1);
    // A damaged count below 1 would lock every level: level 1 is always open.
    if (keys::UnlockedLevels.get() < 1) keys::UnlockedLevels.set(1);
    const int unlocked = unlockedLevels();
    // The newest unlocked level becomes the selected one on entry, until chooseLevel stores
    // another.
    keys::SelectedLevel.set(unlocked);
    // Lock i belongs to level i + 1, so with three levels unlocked the locks 0, 1 and 2 go. The
    // smaller of the two counts keeps the index inside LockTex.
    for (int i = 0; i < std::min(unlocked, int(LockTex.size())); ++i)
        if (SceneObject* lock = LockTex[size_t(i)].get()) lock->setActive(false);
    // Each button's face takes its planet's colour.
    for (int n = 1; n <= int(Levels.size()); ++n)
        if (SceneObject* b = levelButton(n))
            if (SceneObject* face = b->findChild("Face"))
                if (auto* r = face->getComponent<MeshRenderer>();
                    r && pageOf(n) <= int(accents_.size()))
                    r->colour = accents_[size_t(pageOf(n) - 1)];
    // The tests build on each other: with 10 levels unlocked this one moves to page 2, the next to
    // page 3, and the last does nothing, which leaves the camera at x 44. No fade is involved,
    // since CamMoveFunction is called directly.
    if (unlocked >= 5) {
        CountForPlanet = 2;
        CamMoveFunction();
    }
    if (unlocked >= 9) {
        CountForPlanet = 3;
        CamMoveFunction();
    }
    if (unlocked >= 13) {
        CountForPlanet = 4;
        CamMoveFunction();
    }
    // Comes last because it focuses the newest unlocked level, whose page has to be the current
    // one by then.
    setUpFocus();
}

// Scales a size given in layout units to the real screen: 1280 of a page width of 1280 is a ratio
// of 1, so the overlay spans the full width. Does nothing for an object without a RawImage.
void LevelSelection::GuiTextureSizer(SceneObject* image, float w, float h) {
    auto* raw = image ? image->getComponent<ui::RawImage>() : nullptr;
    if (!raw) return;
    Vec2 screen = ui::uiScreenSize();
    raw->pixelRect = {0, 0, w / buildTexPageWidth * screen.x, h / buildTexPageHeight * screen.y};
    // Remembered so that Update can tell when the screen size has changed and the rectangle must
    // be worked out again.
    sizedFor_ = screen;
}

void LevelSelection::Update() {
    // The left arrow is hidden on page 1 and the right one on page 4. Both follow the count, so
    // they change as soon as a page turn begins, before the camera jumps.
    if (SceneObject* b = LeftBtn.get()) b->setActive(CountForPlanet >= 2);
    if (SceneObject* b = RightBtn.get()) b->setActive(CountForPlanet <= 3);
    // The overlay keeps covering the screen when the window changes size.
    Vec2 screen = ui::uiScreenSize();
    if (screen.x != sizedFor_.x || screen.y != sizedFor_.y)
        GuiTextureSizer(BlackImage.get(), 1280, 800);
    handleTap();
}

void LevelSelection::handleTap() {
    const Input& in = Input::current();
    // A tap counts when the pointer is released, not when it goes down.
    if (!in.pointerUp()) return;
    auto* cam = findObjectOfType<CameraComponent>();
    if (!cam) return;
    Vec2 screen = ui::uiScreenSize(), window = in.windowSize();
    Vec2 p = in.pointerPosition();
    // The pointer is measured in window units and the camera ray in screen pixels. With a window
    // 800 wide and a screen 1600 wide, x 400 becomes 800. A window size of zero skips the
    // division.
    Vec2 pixel{window.x > 0 ? p.x * screen.x / window.x : p.x,
               window.y > 0 ? p.y * screen.y / window.y : p.y};
    Ray ray = cam->renderCamera().screenPointToRay(pixel, screen);
    SceneObject* hit =
        physicsRaycast2D({ray.origin.x, ray.origin.y}, {ray.direction.x, ray.direction.y});
    if (!hit) return;
    // The button is recognised by its object's name, which must equal the level's scene name.
    // Whether the level is open is left to chooseLevel.
    for (int n = 1; n <= kLevelCount; ++n)
        if (hit->name == levelSceneName(n)) {
            chooseLevel(n);
            return;
        }
}

// The one gate for taps and for the focus group. Nothing is saved or loaded when it returns false.
bool LevelSelection::chooseLevel(int n) {
    SceneObject* button = levelButton(n);
    if (!button || !button->activeInHierarchy() || n > unlockedLevels()) return false;
    keys::SelectedLevel.set(n);
    tweensOf(*button).punchScale(*button, {0.1f, 0.1f, 0}, 0.5f);
    // The target has to be set before the loading scene opens, since that scene goes wherever
    // LevelToLoad points. The level itself travels separately, in SelectedLevel.
    Loading::LevelToLoad = std::string(scenes::VehicleSel);
    Runtime::get().loadScene(scenes::Loading);
    return true;
}

void LevelSelection::LevelSelFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Right") {
        // The limits are tested before the count changes, so it stays within 1 to 4 even if an
        // arrow is pressed on an end page.
        if (CountForPlanet > 3) return;
        ++CountForPlanet;
        turnPage();
    } else if (ButtonClick == "Left") {
        if (CountForPlanet < 2) return;
        --CountForPlanet;
        turnPage();
    } else if (ButtonClick == "BackBtn") {
        Runtime::get().loadScene(scenes::Menu);
    }
}

// The overlay needs one second to reach 0.7, and both delayed calls wait for that same second, so
// the jump happens at the darkest moment and the fade back starts with it.
void LevelSelection::turnPage() {
    if (SceneObject* black = BlackImage.get())
        tweensOf(*black).fade(*black, 0.7f, 1.0f, Ease::InQuart);
    Invoke("MakeMainCamTrue1", 1.0f);
    Invoke("CamMoveFunction", 1.0f);
}

void LevelSelection::MakeMainCamTrue1() {
    if (SceneObject* black = BlackImage.get())
        tweensOf(*black).fade(*black, 0.0f, 2.0f, Ease::OutQuart);
}

// Reads the count when it runs, not when it was scheduled: two quick presses of the right arrow on
// page 1 lead to page 3, at x 44. Start also calls it directly.
void LevelSelection::CamMoveFunction() {
    if (CountForPlanet < 1 || CountForPlanet > 4) return;
    Vec3 p = transform().position();
    transform().setPosition({kPageWidth * float(CountForPlanet - 1), p.y, p.z});
    for (const Slide& s : layoutOf(CountForPlanet)) slide(s.index, s.x, s.duration, s.local);
}

// ---- keyboard and pad focus ----

std::vector<ui::FocusItem> LevelSelection::levelItems() const {
    std::vector<ui::FocusItem> out;
    auto* cam = findObjectOfType<CameraComponent>();
    if (!cam) return out;
    const Camera view = cam->renderCamera();
    const Vec2 screen = ui::uiScreenSize();
    // Locked levels get no item, so the focus cannot land on them through this list.
    const int unlocked = std::min(unlockedLevels(), kLevelCount);
    for (int n = 1; n <= unlocked; ++n) {
        SceneObject* b = levelButton(n);
        auto* box = b ? b->getComponent<BoxCollider2D>() : nullptr;
        if (!box || !b->activeInHierarchy()) continue;
        // The upper left and lower right corners of the collider are projected to the screen;
        // their difference gives the item's width and height. A button with a corner that cannot
        // be projected is left out.
        Vec2 lo = box->worldMin(), hi = box->worldMax(), a, c;
        float z = b->transform().position().z;
        if (!view.worldToScreen({lo.x, hi.y, z}, screen, a) ||
            !view.worldToScreen({hi.x, lo.y, z}, screen, c))
            continue;
        // Choosing a level changes state, while this method is const, so the callback needs a
        // pointer without const. It also captures this component, which must outlive the items.
        auto* self = const_cast<LevelSelection*>(this);
        out.push_back({b, {a.x, a.y, c.x - a.x, c.y - a.y}, [self, n] { self->chooseLevel(n); }});
    }
    return out;
}

// Without a focus group in the scene, taps still work and nothing is hooked up. The callbacks hold
// `this`, so the group may use them only while this component exists.
void LevelSelection::setUpFocus() {
    focus_.reset(findObjectOfType<ui::FocusGroup>());
    ui::FocusGroup* g = focus_.get();
    if (!g) return;
    g->extraItems = [this] { return levelItems(); };
    g->onMove = [this](ui::FocusMove m) { return focusMove(m); };
    g->focus(levelButton(std::min(unlockedLevels(), kLevelCount)));
}

// Returns true when the move has been dealt with here, even if the focus stays put, and false when
// it is not taken. `level` stays 0 while something other than a level button has the focus.
bool LevelSelection::focusMove(ui::FocusMove m) {
    ui::FocusGroup* g = focus_.get();
    if (!g) return false;
    SceneObject* at = g->focused();
    int level = 0;
    for (int n = 1; n <= kLevelCount; ++n)
        if (at && at == levelButton(n)) level = n;
    const int unlocked = std::min(unlockedLevels(), kLevelCount);
    // Turns to page `page` by its arrow, with the focus on `want` once it slides in, or on the
    // arrow when that page has nothing unlocked.
    auto turnTo = [&](int page, int want) {
        // Must be worked out before LevelSelFunction changes the count it compares with.
        bool right = page > CountForPlanet;
        // Picks an arrow that is still shown on the new page: turning right to page 4 gives the
        // left arrow, turning left to page 1 gives the right one.
        SceneObject* arrow = (right ? page <= 3 : page < 2) ? RightBtn.get() : LeftBtn.get();
        LevelSelFunction(right ? "Right" : "Left");
        bool there = want >= 1 && want <= unlocked && pageOf(want) == page;
        g->focus(there ? levelButton(want) : arrow);
        return true;
    };
    switch (m) {
        case ui::FocusMove::Left:
            if (CountForPlanet < 2) return true;  // the first page: nothing further left
            return turnTo(CountForPlanet - 1, std::min(unlocked, 4 * (CountForPlanet - 1)));
        case ui::FocusMove::Right: {
            if (CountForPlanet > 3) return true;
            int first = 4 * CountForPlanet + 1;
            // From page 1 the target is level 8 or the newest unlocked one. With 6 unlocked that
            // is 6, on page 2; with 4 unlocked it is 4, still on page 1, so turnTo focuses the
            // arrow instead.
            return turnTo(CountForPlanet + 1, std::min(unlocked, first + 3));
        }
        case ui::FocusMove::Down:
            if (!level) return false;
            // On page 2, levels 5 to 7 step down within the page and level 8 turns to page 3, if
            // level 9 is unlocked.
            if (level < 4 * CountForPlanet) {
                if (level + 1 <= unlocked) g->focus(levelButton(level + 1));
                return true;
            }
            if (CountForPlanet <= 3 && level + 1 <= unlocked)
                return turnTo(CountForPlanet + 1, level + 1);
            return true;
        case ui::FocusMove::Up:
            if (!level) return false;
            // On page 2, levels 6 to 8 step up within the page, while level 5 turns back to page 1
            // with the focus on level 4.
            if (level > 4 * CountForPlanet - 3) {
                g->focus(levelButton(level - 1));
                return true;
            }
            if (CountForPlanet >= 2) return turnTo(CountForPlanet - 1, level - 1);
            return false;  // from level 1, up to the back button
        default:
            return false;
    }
}

// The two method names registered here are the strings that turnPage hands to Invoke, so both
// places must change together.
void LevelSelection::describe(TypeBuilder<LevelSelection>& t) {
    t.field("CountForPlanet", &LevelSelection::CountForPlanet)
        .field("BlackImage", &LevelSelection::BlackImage)
        .field("Levels", &LevelSelection::Levels)
        .field("LeftBtn", &LevelSelection::LeftBtn)
        .field("RightBtn", &LevelSelection::RightBtn)
        .field("LockTex", &LevelSelection::LockTex)
        .field("buildTexPageWidth", &LevelSelection::buildTexPageWidth)
        .field("buildTexPageHeight", &LevelSelection::buildTexPageHeight)
        .method("CamMoveFunction", &LevelSelection::CamMoveFunction)
        .method("MakeMainCamTrue1", &LevelSelection::MakeMainCamTrue1)
        .handler("LevelSelFunction", &LevelSelection::LevelSelFunction);
}

}  // namespace ardun
