/*
 * Checks a loaded race scene and returns the problems as a list of load errors, each with an
 * object path, a field and a message. checkRaceScene() starts from the race manager, tests the
 * numbered waypoints, then picks the player's car, whose flags tell checkKind() which finish,
 * clock, items or boss to demand. Both report through one callback that appends to the list. A
 * failed check does not stop the later ones, so one run shows as many problems as it can.
 */
#include "app/level_check.hpp"

#include <functional>
#include <map>

#include "ai/ai_controller.hpp"
#include "platform/physics/collider.hpp"
#include "race/car.hpp"
#include "race/ontrig.hpp"
#include "race/race_manager.hpp"

namespace ardun {

namespace {

using Fail = std::function<void(const std::string&, const std::string&, const std::string&)>;

// Counts objects, not colliders: the one collider getComponent returns decides, and its trigger
// flag must equal `triggers`. A tagged object without a collider is not counted.
int countTagged(const Scene& scene, const char* tag, bool triggers) {
    int n = 0;
    for (auto& o : scene.objects()) {
        if (o->tag != tag) continue;
        auto* c = o->getComponent<Collider>();
        if (c && c->isTrigger == triggers) ++n;
    }
    return n;
}

// The finish trigger, the flags and the items of the level's kind: a lap race ends at
// "LevelCompleteobj" against computer cars; a collect race at "PointsCollectObj" with enough
// "Collectable" items on the track; a timed race at "TimeCompleteObj" before a
// count-down clock runs out, with "AddTime" pickups; a boss race against a computer car
// tagged "Enemy" that carries the same finish "BossLevelCompObj". Any race may run against a
// clock through the time flag, without a "TimeCompleteObj" of its own: a time limit.
void checkKind(const Scene& scene, const RaceMAnager& manager, const Car& player,
               const Fail& fail) {
    const std::string at = player.gameObject().path();
    const std::string managerPath = manager.gameObject().path();
    // With LapLevel and TimeLevel both set this is true, so the TimeLevel row below stays off, one
    // kind is counted and no "TimeCompleteObj" is asked for. With TimeLevel alone it is false and
    // the row applies.
    const bool clockOnly =
        player.TimeLevel && (player.LapLevel || player.PointsCollectLevel || player.BossLevel);
    // One row per level kind: `field` is the label used in the report, `target` points at the
    // car's reference to its finish, and `name` is the exact name that object must have.
    struct Kind {
        bool on;
        const char* field;
        const Ref<SceneObject>* target;
        const char* name;
    };
    const Kind kinds[] = {
        {player.LapLevel, "Car.LevelCompleteObj", &player.LevelCompleteObj, "LevelCompleteobj"},
        {player.PointsCollectLevel, "Car.PointsCollectObj", &player.PointsCollectObj,
         "PointsCollectObj"},
        {player.TimeLevel && !clockOnly, "Car.TimeCompleteObj", &player.TimeCompleteObj,
         "TimeCompleteObj"},
        {player.BossLevel, "Car.BossLevelCompObj", &player.BossLevelCompObj, "BossLevelCompObj"},
    };
    int kindsOn = 0;
    for (auto& k : kinds) {
        if (!k.on) continue;
        ++kindsOn;
        const SceneObject* t = k.target->get();
        const auto* trigger = t ? t->getComponent<Collider>() : nullptr;
        // The tests run from missing to misnamed to not a trigger, so each kind reports at most
        // one of them, and the name is read only once the object is known to exist.
        if (!t)
            fail(at, k.field, std::string("no finish trigger \"") + k.name + "\" set");
        else if (t->name != k.name)
            fail(at, k.field,
                 "the finish trigger is named \"" + t->name + "\", not \"" + k.name + "\"");
        else if (!trigger || !trigger->isTrigger)
            fail(at, k.field, std::string("\"") + k.name + "\" is no trigger volume");
    }
    if (kindsOn == 0)
        fail(at, "Car", "no level kind set (LapLevel, PointsCollectLevel, TimeLevel or BossLevel)");
    if (kindsOn > 1) fail(at, "Car", "more than one level kind set; a race has one finish");

    // Asks for TimeLevel rather than the table row, so a lap, collect or boss race with a time
    // limit needs the running-down clock as well.
    if (player.TimeLevel && (!manager.MinusTime || manager.countDownSeconds <= 0))
        fail(managerPath, "RaceMAnager.MinusTime",
             "a race against the clock needs a count-down clock (MinusTime and "
             "countDownSeconds above 0)");
    if (player.LapLevel && !manager.HasAi)
        fail(managerPath, "RaceMAnager.HasAi", "a lap race needs computer cars to race");
    if (player.PointsCollectLevel) {
        auto* counter = player.gameObject().getComponent<Ontrig>();
        const int items = countTagged(scene, "Collectable", true);
        // A missing counter must be caught first, since the next branch reads its target. With a
        // target of 10, 9 items are reported and 10 or more pass.
        if (!counter || counter->TargetCount < 1)
            fail(at, "Ontrig.TargetCount", "a collect race needs an item counter with a target");
        else if (items < counter->TargetCount)
            fail(at, "Ontrig.TargetCount",
                 "the target is " + std::to_string(counter->TargetCount) + " items but only " +
                     std::to_string(items) + " \"Collectable\" triggers are on the track");
    }
    if (player.TimeLevel && !clockOnly && countTagged(scene, "AddTime", true) == 0)
        fail(at, "Car.TimeLevel", "a timed race needs at least one \"AddTime\" pickup");
    if (player.BossLevel) {
        if (!manager.BossLevel || !manager.AiHealth.get())
            fail(managerPath, "RaceMAnager.BossLevel",
                 "a boss race shows the boss's health (BossLevel and AiHealth)");
        bool boss = false;
        // The player's car has no AiController, so it can't pass as its own boss. Two unset
        // finishes compare equal here, but the table above has then already reported the player's
        // missing one.
        for (auto* car : scene.findObjectsOfType<Car>(true))
            if (car->gameObject().tag == "Enemy" &&
                car->gameObject().getComponent<AiController>() && car->BossLevel &&
                car->BossLevelCompObj.get() == player.BossLevelCompObj.get())
                boss = true;
        if (!boss)
            fail("", "Enemy",
                 "no boss: a computer car tagged \"Enemy\" whose Car has BossLevel and the same "
                 "BossLevelCompObj");
    }
    // Only solid colliders count here, unlike the pickups above, which must be triggers.
    if (countTagged(scene, "Obstacle", false) == 0)
        fail("", "Obstacle", "no obstacle (a solid object tagged \"Obstacle\") on the track");
}

}  // namespace

std::vector<SceneLoadError> checkRaceScene(const Scene& scene, const std::string& file) {
    std::vector<SceneLoadError> errors;
    RaceMAnager* manager = scene.findObjectOfType<RaceMAnager>(true);
    if (!manager) return errors;
    // Holds references to `errors` and `file`, so it must not outlive this call. An empty path
    // marks a problem of the whole scene instead of one object.
    auto fail = [&](const std::string& path, const std::string& field, const std::string& msg) {
        errors.push_back({file, path, field, msg});
    };
    std::string managerPath = manager->gameObject().path();

    // Sorted by number, so the last key is the highest waypoint. emplace keeps the first object
    // for a number, and a second one with the same number is passed over without a report.
    std::map<int, const SceneObject*> waypoints;
    for (auto& o : scene.objects()) {
        int n = Car::waypointNumber(o->name);  // exactly as the race car counts them
        // Zero means the name is no waypoint number. Objects tagged "WrongwayTrig" are left out
        // even when their name is one, so they can't fill a gap.
        if (!n || o->tag == "WrongwayTrig") continue;
        auto* c = o->getComponent<Collider>();
        if (c && c->isTrigger) waypoints.emplace(n, o.get());
    }
    if (waypoints.empty()) {
        fail("", "waypoints", "no waypoint triggers \"1\" .. \"n\"");
    } else {
        // Waypoints 1, 2 and 4 give a last number of 4, and the loop reports 3. A gap shows only
        // below the highest number: a track that lost its final waypoint just looks shorter.
        int last = waypoints.rbegin()->first;
        for (int k = 1; k <= last; ++k)
            if (!waypoints.count(k))
                fail("", "waypoints",
                     "waypoint \"" + std::to_string(k) + "\" is missing (waypoints run 1 .. " +
                         std::to_string(last) + ")");
    }

    // The player's race car decides the level kind and names its finish trigger.
    Car* player = nullptr;
    for (auto* car : scene.findObjectsOfType<Car>(true))
        if (!car->gameObject().getComponent<AiController>()) {
            // The first car without an AiController is taken; any further ones are not looked at.
            player = car;
            break;
        }
    if (!player)
        fail("", "Car", "no player's race car (a Car without an AiController)");
    else
        checkKind(scene, *manager, *player, fail);
    // Pointers to the manager's own references, so the five separate fields can be checked in one
    // loop; index 0 is reported as Vehicle1.
    const Ref<SceneObject>* slots[] = {&manager->Vehicle1, &manager->Vehicle2, &manager->Vehicle3,
                                       &manager->Vehicle4, &manager->Vehicle5};
    for (int i = 0; i < 5; ++i)
        if (!slots[i]->get())
            fail(managerPath, "RaceMAnager.Vehicle" + std::to_string(i + 1),
                 "player vehicle slot " + std::to_string(i + 1) + " is empty");
    if (manager->HasAi && manager->carObjects.size() < 5)
        fail(managerPath, "RaceMAnager.carObjects",
             "a race with computer cars needs five car slots, the player's being the fifth");

    // Inactive objects satisfy this too, so one that is switched on later in the race may start
    // out hidden.
    for (const char* name : {"StartManager", "BoosterFill", "Booster"})
        if (!scene.findIncludingInactive(name))
            fail("", name, std::string("no object named \"") + name + "\"");
    return errors;
}

}  // namespace ardun
