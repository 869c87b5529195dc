#include "app/level_check.hpp"

#include <map>

#include "ai/ai_controller.hpp"
#include "platform/physics/collider.hpp"
#include "race/car.hpp"
#include "race/race_manager.hpp"

namespace ardun {

std::vector<SceneLoadError> checkRaceScene(const Scene& scene, const std::string& file) {
    std::vector<SceneLoadError> errors;
    RaceMAnager* manager = scene.findObjectOfType<RaceMAnager>(true);
    if (!manager) return errors;
    auto fail = [&](const std::string& path, const std::string& field, const std::string& msg) {
        errors.push_back({file, path, field, msg});
    };
    std::string managerPath = manager->gameObject().path();

    std::map<int, const SceneObject*> waypoints;
    for (auto& o : scene.objects()) {
        int n = Car::waypointNumber(o->name);  // exactly as the race car counts them
        if (!n || o->tag == "WrongwayTrig") continue;
        auto* c = o->getComponent<Collider>();
        if (c && c->isTrigger) waypoints.emplace(n, o.get());
    }
    if (waypoints.empty()) {
        fail("", "waypoints", "no waypoint triggers \"1\" .. \"n\"");
    } else {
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
            player = car;
            break;
        }
    if (!player) {
        fail("", "Car", "no player's race car (a Car without an AiController)");
    } else {
        struct Kind {
            bool on;
            const char* field;
            const Ref<SceneObject>* target;
            const char* name;
        };
        const Kind kinds[] = {
            {player->LapLevel, "Car.LevelCompleteObj", &player->LevelCompleteObj,
             "LevelCompleteobj"},
            {player->PointsCollectLevel, "Car.PointsCollectObj", &player->PointsCollectObj,
             "PointsCollectObj"},
            {player->TimeLevel, "Car.TimeCompleteObj", &player->TimeCompleteObj, "TimeCompleteObj"},
            {player->BossLevel, "Car.BossLevelCompObj", &player->BossLevelCompObj,
             "BossLevelCompObj"},
        };
        bool anyKind = false;
        for (auto& k : kinds) {
            if (!k.on) continue;
            anyKind = true;
            const SceneObject* t = k.target->get();
            if (!t)
                fail(player->gameObject().path(), k.field,
                     std::string("no finish trigger \"") + k.name + "\" set");
            else if (t->name != k.name)
                fail(player->gameObject().path(), k.field,
                     "the finish trigger is named \"" + t->name + "\", not \"" + k.name + "\"");
        }
        if (!anyKind)
            fail(player->gameObject().path(), "Car",
                 "no level kind set (LapLevel, PointsCollectLevel, TimeLevel or BossLevel)");
    }

    const Ref<SceneObject>* slots[] = {&manager->Vehicle1, &manager->Vehicle2, &manager->Vehicle3,
                                       &manager->Vehicle4, &manager->Vehicle5};
    for (int i = 0; i < 5; ++i)
        if (!slots[i]->get())
            fail(managerPath, "RaceMAnager.Vehicle" + std::to_string(i + 1),
                 "player vehicle slot " + std::to_string(i + 1) + " is empty");
    if (manager->HasAi && manager->carObjects.size() < 5)
        fail(managerPath, "RaceMAnager.carObjects",
             "a race with computer cars needs five car slots, the player's being the fifth");

    for (const char* name : {"StartManager", "BoosterFill", "Booster"})
        if (!scene.findIncludingInactive(name))
            fail("", name, std::string("no object named \"") + name + "\"");
    return errors;
}

}  // namespace ardun
