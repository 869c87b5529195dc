// Names of the game's scenes, as the scene files and scene loads use them.
#pragma once

#include <string>
#include <string_view>

namespace ardun::scenes {

inline constexpr std::string_view Menu = "Menu";
inline constexpr std::string_view Settings = "Settings";
inline constexpr std::string_view Store = "Store";
inline constexpr std::string_view LevelSelection = "LevelSelection";
inline constexpr std::string_view VehicleSel = "VehicleSel";
inline constexpr std::string_view Loading = "Loading";
inline constexpr std::string_view IntroScene = "IntroScene";
inline constexpr std::string_view LevelComplete = "LevelComplete";
inline constexpr std::string_view LevelFailed = "LevelFailed";
inline constexpr std::string_view TestDrive = "TestDrive";

}  // namespace ardun::scenes

namespace ardun {

// The race scene of level n: "Level" followed by n in plain decimal ("Level1", "Level16").
std::string levelSceneName(int n);
// The level a race scene is of ("Level7": 7), or 0 for any other scene.
int raceLevelNumber(std::string_view scene);

}  // namespace ardun
