/*
 * Ties the race component classes to the string keys they are registered under, one call per type,
 * with no other state or logic here.
 */
#include "race/race.hpp"

#include "platform/core/types.hpp"
#include "race/booster_manager.hpp"
#include "race/car.hpp"
#include "race/checking_wrong_way.hpp"
#include "race/for_the_progress.hpp"
#include "race/level_comp_script.hpp"
#include "race/level_failed.hpp"
#include "race/ontrig.hpp"
#include "race/race_manager.hpp"
#include "race/race_results.hpp"
#include "race/rescue.hpp"
#include "race/results_table.hpp"
#include "race/rotate_gun.hpp"
#include "race/side_detection.hpp"
#include "race/start_manager.hpp"

namespace ardun {

// A key is plain text that the compiler does not check against the class, so a new component needs
// its own line and a renamed class keeps its old key until the string is changed too. The odd
// capitals in "RaceMAnager" are part of that key.
void registerRaceComponents() {
    registerComponent<RaceMAnager>("RaceMAnager");
    registerComponent<Car>("Car");
    registerComponent<StartManager>("StartManager");
    registerComponent<CheckingWrongWay>("CheckingWrongWay");
    registerComponent<SideDetection>("SideDetection");
    registerComponent<BoosterManager>("BoosterManager");
    registerComponent<Ontrig>("Ontrig");
    registerComponent<ForTheProgress>("ForTheProgress");
    registerComponent<RotateGun>("RotateGun");
    registerComponent<LevelCompScript>("LevelCompScript");
    registerComponent<LevelFailed>("LevelFailed");
    registerComponent<Rescue>("Rescue");
    registerComponent<RaceResults>("RaceResults");
    registerComponent<ResultsTable>("ResultsTable");
}

}  // namespace ardun
