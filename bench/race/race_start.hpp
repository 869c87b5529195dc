// The benchmarks' race: a "Level1" scene from `dataDir`, headless with an in-memory store and
// the autopilot on the player's car, 8 s after Go with everyone under way.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/nav/nav.hpp"

namespace ardun {

// A headless "Level1" from `dataDir` with an in-memory store, the player's car on autopilot.
inline AppOptions raceOptions(const std::string& dataDir, float frameRate) {
    AppOptions o;
    o.headless = true;
    o.scene = "Level1";
    o.prefsPath = ":memory:";
    o.dataDir = dataDir;
    o.frameRate = frameRate;
    o.autopilot = true;  // closes the objective panel and drives the player's car
    return o;
}

inline std::unique_ptr<GameApp> startRace(const std::string& dataDir, float frameRate) {
    debuglog::setCapture(true, false);  // the cars' trace lines stay out of the output
    NavigationService::setCacheDir(
        (std::filesystem::temp_directory_path() /
         ("ardun-bench-navmesh-" + std::to_string(std::hash<std::string>{}(dataDir))))
            .string());
    auto app = std::make_unique<GameApp>(raceOptions(dataDir, frameRate));
    std::string err;
    if (!app->start(err)) throw std::runtime_error(err);
    app->stepSeconds(3 + 8);
    debuglog::clear();
    return app;
}

}  // namespace ardun
