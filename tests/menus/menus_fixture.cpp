/*
 * Runs the menu screens on one Harness at a time and answers questions about the scene it is in.
 * open() builds that harness and the other helpers work on it, so a test calls open() first;
 * calling it again drops the old game and starts another. Loading::LevelToLoad and the global
 * volume live outside the harness, so they are reset separately around each test. The tap helpers
 * and reach() step frames, while the lookups leave game time alone.
 */
#include "menus_fixture.hpp"

#include "menus/loading.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/pref_store.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/ui/ui.hpp"

namespace ardun::test {

void MenuTest::SetUp() {
    // Class-wide values outlive scenes, so each test starts them as a fresh run does.
    Loading::LevelToLoad.reset();
    AudioListener::setGlobalVolume(1);
}

void MenuTest::TearDown() {
    // The game goes first, so whatever its teardown leaves in the class-wide values is overwritten
    // by the two resets.
    harness_.reset();
    Loading::LevelToLoad.reset();
    AudioListener::setGlobalVolume(1);
}

void MenuTest::open(const std::string& scene, const Career& career, AppOptions options) {
    harness_.reset();  // one game at a time: the old one hands back the log and the store
    Loading::LevelToLoad.reset();
    const std::string data = options.dataDir.empty() ? ARDUN_TEST_DATA : options.dataDir;
    if (!options.feedUrl) options.feedUrl = "";  // the splash goes straight on, no network
    harness_ = std::make_unique<Harness>(scene, data, options);
    ASSERT_TRUE(harness_->ok()) << harness_->error();
    // The keys go in before the first frame is stepped below, so the screen's start-up finds the
    // career already saved.
    for (const auto& [key, value] : career) harness_->app().prefs().setInt(key, value);
    harness_->frames(1);
}

bool MenuTest::has(const std::string& key) { return harness_->app().prefs().hasKey(key); }

SceneObject* MenuTest::obj(const std::string& path) {
    if (!rt().hasScene()) return nullptr;
    auto slash = path.find('/');
    SceneObject* root = harness_->object(path.substr(0, slash));
    // "Canvas/Panel/Next" looks up the root "Canvas" and then its child path "Panel/Next"; a name
    // without a slash is the root itself.
    if (!root || slash == std::string::npos) return root;
    return root->findChild(path.substr(slash + 1));
}

bool MenuTest::shown(const std::string& path) {
    SceneObject* o = obj(path);
    return o && o->activeInHierarchy();
}

std::string MenuTest::text(const std::string& path) {
    SceneObject* o = obj(path);
    // An empty string is a real answer (an owned craft's price), so a missing object or text comes
    // back as a marker naming the path.
    if (!o) return "<no " + path + ">";
    if (auto* t = o->getComponent<ui::Text>()) return t->text;
    if (auto* g = o->getComponent<ui::GUIText>()) return g->text;
    return "<no text on " + path + ">";
}

std::string MenuTest::focused() {
    auto* nav = rt().scene().findService<ui::FocusNavigator>();
    ui::FocusGroup* g = nav ? nav->active() : nullptr;
    SceneObject* o = g ? g->focused() : nullptr;
    return o ? o->name : "";
}

bool MenuTest::focusRingDrawn() {
    for (const auto& e : ui::collectUi(rt().scene(), 1280, 800))
        if (e.kind == ui::UiElementKind::FocusRing) return true;
    return false;
}

void MenuTest::tapKey(Key key) {
    input().pressKey(key);
    h().frames(1);
    input().releaseKey(key);
    h().frames(1);
}

void MenuTest::tapPad(PadButton button) {
    input().pressPadButton(button);
    h().frames(1);
    input().releasePadButton(button);
    h().frames(1);
}

void MenuTest::tapAt(Vec2 pixel) {
    input().pointerPress(pixel);
    h().frames(1);
    input().pointerRelease(pixel);
    h().frames(1);
}

Vec2 MenuTest::onScreen(const std::string& object) {
    auto* cam = rt().scene().findObjectOfType<CameraComponent>();
    SceneObject* o = obj(object);
    Vec2 px{-1, -1};
    // Without a camera or the object, px keeps (-1, -1), a point off the screen.
    if (cam && o) cam->renderCamera().worldToScreen(o->transform().position(), {1280, 800}, px);
    return px;
}

bool MenuTest::reach(const std::string& name, double seconds) {
    return h().until([&] { return scene() == name; }, seconds);
}

}  // namespace ardun::test
