// Scene and prefab files: every component type the game knows is registered, so field
// values reach their codecs and the components' own checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        ardun::registerAllComponentTypes();
        ardun::debuglog::setCapture(true, false);
        return true;
    }();
    (void)ready;
    // Prefabs are looked up in the shipped scenes folder, as a scene file would.
    static ardun::SceneLoader loader(ARDUN_SCENES_DIR);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ardun::SceneLoadError> errors;
    auto scene = loader.loadText(text, "fuzz.scene.json", "Fuzz", errors);
    for (const auto& e : errors) (void)e.text();
    ardun::debuglog::clear();
    return 0;
}
