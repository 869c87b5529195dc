#include "ai_fixture.hpp"

#include <gtest/gtest.h>

#include "ai/ai.hpp"
#include "platform/core/log.hpp"
#include "platform/nav/nav.hpp"
#include "platform/physics/physics.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun::aitest {

AiApp::AiApp(const std::string& scene) {
    registerPhysicsComponents();
    registerVehicleComponents();
    registerAiComponents();
    NavigationService::setCacheDir(testing::TempDir() + "ardun-ai-navmesh");
    AppOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.frameRate = 50;
    app_ = std::make_unique<GameApp>(o);
    std::string err;
    if (!app_->start(err)) ADD_FAILURE() << "the game did not start: " << err;
}

void AiApp::loadText(const std::string& json) {
    std::vector<SceneLoadError> errors;
    auto s = app_->loader().loadText(json, "inline", "AiFixture", errors);
    for (auto& e : errors) ADD_FAILURE() << e.text();
    ASSERT_TRUE(s);
    app_->runtime().setScene(std::move(s));
}

SceneObject& AiApp::object(const std::string& path) {
    SceneObject* o = scene().findIncludingInactive(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
}

}  // namespace ardun::aitest
