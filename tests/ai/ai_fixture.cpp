/*
 * Starts the game for the driver tests and swaps in inline scenes, turning setup and load errors
 * into test failures.
 */
#include "ai_fixture.hpp"

#include <gtest/gtest.h>

#include "platform/nav/nav.hpp"

namespace ardun::aitest {

AiApp::AiApp(const std::string& scene) {
    NavigationService::setCacheDir(testing::TempDir() + "ardun-ai-navmesh");
    AppOptions o;
    o.frameRate = 50;
    game_ = std::make_unique<Harness>(scene, ARDUN_TEST_DATA, o);
    if (!game_->ok()) ADD_FAILURE() << "the game did not start: " << game_->error();
}

void AiApp::loadText(const std::string& json) {
    std::vector<SceneLoadError> errors;
    auto s = app().loader().loadText(json, "inline", "AiFixture", errors);
    for (auto& e : errors) ADD_FAILURE() << e.text();
    // On failure this leaves only loadText, not the calling test, which then goes on with the
    // scene it had before.
    ASSERT_TRUE(s);
    runtime().setScene(std::move(s));
}

// Finds inactive objects too. A wrong path throws, which ends the test with the path in the
// message instead of handing back a null.
SceneObject& AiApp::object(const std::string& path) {
    SceneObject* o = scene().findIncludingInactive(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
}

}  // namespace ardun::aitest
