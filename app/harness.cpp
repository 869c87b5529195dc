/*
 * Runs the game headless for tests and answers questions about its state. The constructor starts a
 * GameApp on one scene and keeps the reason of a failed start in error_, so a test has to look at
 * ok() before it steps or queries anything. Lookups by name go through object(), while the log
 * queries read the shared debug log, which the constructor empties.
 */
#include "app/harness.hpp"

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/prefs/pref_store.hpp"
#include "platform/ui/ui_events.hpp"

namespace ardun {

Harness::Harness(const std::string& scene, const std::string& dataDir, AppOptions options) {
    options.headless = true;
    options.scene = scene;
    if (options.prefsPath.empty()) options.prefsPath = ":memory:";
    if (!dataDir.empty()) options.dataDir = dataDir;
    // Capture comes on before the app exists, so lines logged during start() are kept too;
    // clearing drops those left by an earlier harness.
    debuglog::setCapture(true, false);
    debuglog::clear();
    app_ = std::make_unique<GameApp>(options);
    if (!app_->start(error_) && error_.empty()) error_ = "the game did not start";
}

Harness::~Harness() {
    // The app goes first, while the terminal is still off, so whatever it logs on the way down
    // stays out of the test output.
    app_.reset();
    debuglog::setCapture(false, true);
}

bool Harness::until(const std::function<bool()>& done, double limitSeconds) {
    // The condition is asked before the clock, so a limit of 0 tests it once without a step, and a
    // condition met by the last step still counts.
    double end = runtime().time().unscaledTime + limitSeconds;
    while (!done()) {
        if (runtime().time().unscaledTime >= end) return false;
        app_->step();
    }
    return true;
}

bool Harness::press(const std::string& button) {
    return runtime().hasScene() && ui::pressButtonByName(runtime().scene(), button);
}

bool Harness::call(const std::string& objectName, const std::string& handler,
                   const std::string& arg) {
    SceneObject* o = object(objectName);
    if (!o) return false;
    for (auto& c : o->components())
        if (c->callHandler(handler, arg)) return true;
    return false;
}

const std::vector<std::string>& Harness::log() const { return debuglog::lines(); }

bool Harness::logged(const std::string& line) const {
    return std::find(log().begin(), log().end(), line) != log().end();
}

int Harness::prefInt(const std::string& key) const { return app_->prefs().getInt(key); }
float Harness::prefFloat(const std::string& key) const { return app_->prefs().getFloat(key); }

SceneObject* Harness::object(const std::string& name) const {
    Runtime& rt = app_->runtime();
    return rt.hasScene() ? rt.scene().findIncludingInactive(name) : nullptr;
}

nlohmann::json Harness::field(const std::string& objectName, const std::string& component,
                              const std::string& fieldName) const {
    SceneObject* o = object(objectName);
    if (!o) return nullptr;
    for (auto& c : o->components()) {
        const ComponentType* t = c->type();
        // A match without the field does not end the search: a later component of the same type
        // name may have it.
        if (!t || t->name != component) continue;
        if (const FieldInfo* f = t->field(fieldName)) return f->write(*c);
    }
    return nullptr;
}

}  // namespace ardun
