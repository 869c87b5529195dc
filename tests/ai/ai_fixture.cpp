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

void boxMesh(Vec3 size, std::vector<Vec3>& vertices, std::vector<int>& indices) {
    const Vec3 h = size * 0.5f;
    struct Face {
        Vec3 n, u, v;
    };
    static constexpr Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const Vec3 c = scale(f.n, h), u = scale(f.u, h), v = scale(f.v, h);
        const int base = static_cast<int>(vertices.size());
        for (Vec3 p : {c - u - v, c + u - v, c + u + v, c - u + v}) vertices.push_back(p);
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    }
}

}  // namespace ardun::aitest
