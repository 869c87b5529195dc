/*
 * Follows one vehicle through a race: trigger entries advance its waypoint and lap state, while
 * finish triggers, collisions and the time-out end the race. An ending passes its reason to
 * RaceResults::decide and schedules CallLevelComplete or CallLevelFail by name, so the scene
 * changes some seconds later. Two sets of counters run side by side: completedLaps,
 * currentWaypoint and lastNumberedWaypoint feed the ranking, while nextwaypoint and lapcount
 * decide when the finish object appears. Health and finish flags live in keys that all cars share,
 * so one car's callback can change what another does.
 */
#include "race/car.hpp"

#include <string>

#include "ai/ai_controller.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"
#include "race/race_manager.hpp"
#include "race/race_results.hpp"
#include "race/ref_helpers.hpp"
#include "state/keys.hpp"
#include "state/scene_names.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

namespace {

constexpr std::string_view kWrongWayTag = "WrongwayTrig";

}  // namespace

// CallLevelComplete, CallLevelFail and MakeHEalthBoolTrue are also passed to Invoke as strings
// below, so a rename has to reach both places.
void Car::describe(TypeBuilder<Car>& t) {
    t.field("currentWaypoint", &Car::currentWaypoint)
        .field("currentLap", &Car::currentLap)
        .field("lastWaypoint", &Car::lastWaypoint)
        .field("LevelCompleteObj", &Car::LevelCompleteObj)
        .field("TempForWayPoints", &Car::TempForWayPoints)
        .field("LevelCompleteCountForWaypoints", &Car::LevelCompleteCountForWaypoints)
        .field("racemanagerInst", &Car::racemanagerInst)
        .field("TempBoolForHealth", &Car::TempBoolForHealth)
        .field("LapLevel", &Car::LapLevel)
        .field("PointsCollectLevel", &Car::PointsCollectLevel)
        .field("TimeLevel", &Car::TimeLevel)
        .field("BossLevel", &Car::BossLevel)
        .field("BossLevelCompObj", &Car::BossLevelCompObj)
        .field("PointsCollectObj", &Car::PointsCollectObj)
        .field("TimeCompleteObj", &Car::TimeCompleteObj)
        .field("camera", &Car::camera)
        .field("LevelCompleteCount", &Car::LevelCompleteCount)
        .field("LevelFailTempBool", &Car::LevelFailTempBool)
        .field("nextwaypoint", &Car::nextwaypoint)
        .field("completedLaps", &Car::completedLaps)
        .field("lastNumberedWaypoint", &Car::lastNumberedWaypoint)
        .method("CallLevelComplete", &Car::CallLevelComplete)
        .method("CallLevelFail", &Car::CallLevelFail)
        .method("MakeHEalthBoolTrue", &Car::MakeHEalthBoolTrue)
        .method("Initialize", &Car::Initialize)
        .method("Totalwaypoints", &Car::Totalwaypoints);
}

// Decided by component, not by tag. The lap check in OnTriggerEnter asks for the tag "Player"
// instead, so the player's vehicle needs that tag as well as having no AiController.
bool Car::isPlayersCar() const { return getComponent<AiController>() == nullptr; }

int Car::waypointNumber(std::string_view name) {
    // Two characters at most and no leading zero: "62" gives 6 * 10 + 2 = 62, while "07", "123"
    // and "63" all give 0, which callers take as "not a waypoint".
    if (name.empty() || name.size() > 2 || name[0] == '0') return 0;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= 62 ? n : 0;
}

void Car::Awake() {
    if (SceneObject* first = findObject("1")) {
        lastWaypoint.reset(&first->transform());
        lastNumberedWaypoint.reset(&first->transform());
    }
}

void Car::Start() {
    const bool player = isPlayersCar();
    // Looked for once every object of the load is awake: a car woken before the track's
    // objects would find none of them.
    lastWaypointNumber_ = 0;
    // The count stops at the first gap: with "1", "2" and "4" on the track it ends at 2. The limit
    // of 62 matches waypointNumber, which accepts nothing higher.
    while (lastWaypointNumber_ < 62 && findObject(std::to_string(lastWaypointNumber_ + 1)))
        ++lastWaypointNumber_;
    if (!lastNumberedWaypoint)
        if (SceneObject* first = findObject("1")) lastNumberedWaypoint.reset(&first->transform());
    if (player) {
        racemanagerInst.reset(findObjectOfType<RaceMAnager>());
        // One key holds the health for all computer cars. At 100 it lasts for two counted hits of
        // 50.
        keys::HealthOfAi.set(100);
    }
    TempBoolForHealth = true;
    keys::HealthOfPlayer.set(1.0f);
    LevelFailTempBool = false;
    // The lap being driven counts from 1, so the first completed lap makes it 2.
    lapcount = 1;
    currentlp = 1;
    // The number of waypoint entries the player needs before OnTriggerEnter credits a lap.
    maxwaypoints = 10;
    if (player) {
        setActive(LevelCompleteObj, false);
        if (BossLevel) setActive(BossLevelCompObj, false);
        if (PointsCollectLevel) setActive(PointsCollectObj, false);
        if (TimeLevel) setActive(TimeCompleteObj, false);
    }
    keys::TempForLevelComp.set(0);
}

void Car::Update() {
    const bool player = isPlayersCar();
    // The saved flag is read last: every car asks each frame, and only the player's car can
    // pass the cheaper tests.
    if (nextwaypoint > TempForWayPoints + LevelCompleteCountForWaypoints && player &&
        keys::TempForLevelComp.get() == 1) {
        // With TempForWayPoints at 13 and LevelCompleteCountForWaypoints at 5, the finish object
        // first appears when nextwaypoint reaches 19, since 18 is not yet greater than the sum.
        setActive(LevelCompleteObj, true);
        keys::CanShowFinishObj.set(1);
    }
    if (TimeLevel && keys::LevelFailCond.get() == 1) {
        logLine("levelfailedDueToTime");
        RaceResults::decide("TIME UP");
        if (player) stopTheCar();
        // This block runs every frame while the key stays 1. The flag lets only the first pass
        // schedule the scene change.
        if (!LevelFailTempBool) {
            Invoke("CallLevelFail", 3.5f);
            LevelFailTempBool = true;
        }
    }
}

void Car::OnTriggerEnter(Collider& other) {
    SceneObject& trig = other.gameObject();
    const std::string& name = trig.name;
    const bool player = isPlayersCar();
    // Wrong-way triggers are named with whole numbers too. Without this test, one called "1" would
    // be taken for the first waypoint.
    const bool wrongWay = trig.compareTag(kWrongWayTag);

    if (player && trig.compareTag("AddTime")) {
        logLine("AddtheTime");
        if (racemanagerInst) racemanagerInst->countDownSeconds += 20;
    }
    if (player && !wrongWay && name == "LevelCompleteobj") {
        logLine("CallLevelComplete");
        logLine(std::to_string(LevelCompleteCount));
        RaceResults::decide("FINISHED \u2014 " + RaceResults::ordinal(keys::PlayerPosition.get()));
        stopTheCar();
        // The place held at the moment of crossing decides the result: first place wins, and any
        // other place leads to the failed scene after the same delay.
        if (keys::PlayerPosition.get() == 1) {
            logLine("CanLevelComplete");
            Invoke("CallLevelComplete", 5.0f);
        } else {
            Invoke("CallLevelFail", 5.0f);
        }
    }
    // Reaching this object loses the level for either side: a computer car fails it here, the
    // player fails it further down. The win over the boss comes from OnCollisionEnter, when
    // HealthOfAi runs out.
    if (!player && !wrongWay && name == "BossLevelCompObj") {
        logLine("CallLevelComplete");
        RaceResults::decide("THE BOSS GOT AWAY");
        Invoke("CallLevelFail", 2.5f);
    }
    if (name == "LevelFailObj") {
        logLine("CallLevelComplete");
        RaceResults::decide(player ? "OUT OF THE RACE" : "A RIVAL TOOK THE SHORTCUT");
        Invoke("CallLevelFail", 2.5f);
    }
    if (player && !wrongWay && name == "BossLevelCompObj") {
        logLine("CallLevelFail");
        RaceResults::decide("THE BOSS IS STILL RACING");
        stopTheCar();
        Invoke("CallLevelFail", 5.0f);
    }
    if (player && !wrongWay && name == "PointsCollectObj") {
        // Ontrig sets this key to 1 once enough pickups are collected, so the same finish trigger
        // can win or lose the level.
        if (keys::CanLevelCompPonitsLevel.get() == 1) {
            logLine("CallLevelComplete");
            RaceResults::decide("FINISHED");
            stopTheCar();
            Invoke("CallLevelComplete", 5.0f);
        } else {
            stopTheCar();
            logLine("NotCompleteTheLevelFail");
            RaceResults::decide("NOT ENOUGH PICKUPS");
            Invoke("CallLevelFail", 3.5f);
        }
    }
    if (player && !wrongWay && name == "TimeCompleteObj") {
        logLine("CallLevelComplete");
        RaceResults::decide("FINISHED");
        stopTheCar();
        Invoke("CallLevelComplete", 5.0f);
    }
    if (!wrongWay && name == "1" && compareTag("Enemy") && BossLevel) {
        logLine("BossLevelFailObj");
        setActive(BossLevelCompObj, true);
    }

    // The lap check sees the waypoint left by the trigger before this one.
    if (currentWaypoint == 1) {
        // nextwaypoint is not reset at a lap. On a track of 12 waypoints it is 1 after the start
        // line, too few for a lap; after the next crossing of "1" it is 13, and the trigger that
        // follows credits the lap.
        if (nextwaypoint >= maxwaypoints && compareTag("Player")) {
            logLine("CompletedOneLap");
            currentLap = 1;
            lapcount += 1;
            if (LapLevel && keys::TempForLevelComp.get() == 0) {
                // Records where the last stretch begins, from which Update measures the distance
                // to the finish. Setting the key to 1 keeps later laps from moving the mark.
                TempForWayPoints = nextwaypoint;
                keys::TempForLevelComp.set(1);
            }
            if (PointsCollectLevel) {
                setActive(PointsCollectObj, true);
                keys::CanShowFinishObj.set(1);
            }
            if (TimeLevel) {
                setActive(TimeCompleteObj, true);
                keys::CanShowFinishObj.set(1);
            }
            if (lapcount == 2) {
                logLine("2ndlap");
                currentlp += 1;
                logLine("current lap in Car Script" + std::to_string(currentlp));
            }
            if (BossLevel) setActive(BossLevelCompObj, true);
        }
        if (!compareTag("Player")) currentLap = 1;
    }

    if (!wrongWay) {
        if (int n = waypointNumber(name); n != 0) {
            // Over the line from the last waypoint is a lap; back over it, one lap less (a
            // car that turns round must not gain a lap when it turns round again).
            const int last = lastWaypointNumber_;
            // With 12 waypoints, entering "1" straight after "12" adds a lap. The last > 1 test
            // matters on a track with a single waypoint, where first and last are the same and
            // every repeated entry would count.
            if (last > 1 && n == 1 && currentWaypoint == last) completedLaps += 1;
            // A currentWaypoint of 0 is included: a car that rolls back from the grid over "12"
            // goes to -1, and its crossing to "1" brings it back to 0 rather than to a free lap.
            if (last > 1 && n == last && currentWaypoint <= 1) completedLaps -= 1;
            currentWaypoint = n;
            nextwaypoint += 1;
            lastNumberedWaypoint.reset(&trig.transform());
        }
    }
    lastWaypoint.reset(&trig.transform());
}

void Car::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject) return;
    const SceneObject& hit = *collision.gameObject;
    const bool player = isPlayersCar();

    if (player && hit.compareTag("Obstacle")) {
        logLine("ReduceHealth");
        keys::HealthOfPlayer.set(keys::HealthOfPlayer.get() + (-0.1f));
        if (keys::HealthOfPlayer.get() <= 0) {
            logLine("LevelFail");
            RaceResults::decide("WRECKED");
            Invoke("CallLevelFail", 3.5f);
        }
    }
    if (player && hit.compareTag("Enemy") && TempBoolForHealth) {
        logLine("Enemy");
        keys::HealthOfAi.set(keys::HealthOfAi.get() - 50);
        // Only one hit counts until MakeHEalthBoolTrue raises the flag again 2.5 seconds later, so
        // a run of contacts in one crash costs 50 and not the whole 100.
        TempBoolForHealth = false;
        if (keys::HealthOfAi.get() <= 0) {
            logLine("LevelComp");
            RaceResults::decide("BOSS DOWN");
            stopTheCar();
            Invoke("CallLevelComplete", 3.5f);
        }
        Invoke("MakeHEalthBoolTrue", 2.5f);
    }
    // A computer car looks at the shared health only in its own collisions, so it loses control at
    // the first one it has after the health is gone.
    if (!player && keys::HealthOfAi.get() <= 0) setControl(false);
}

// The lap term counts completed laps, not the lap flag: the flag never passes 1 and a computer
// car takes it on the start line, which ranked a car on lap 2 behind one still on lap 1.
float Car::GetDistance() const {
    float fromWaypoint = 0;
    if (lastNumberedWaypoint)
        fromWaypoint = distance(transform().position(), lastNumberedWaypoint->position());
    // On the grid the car is short of "1": nearer the line is further along.
    if (currentWaypoint == 0) fromWaypoint = -fromWaypoint;
    // A car 30 metres past waypoint 5 with one lap done measures 30 + 500 + 10000 = 10530. Even
    // waypoint 62 adds only 6200, less than a lap. The order between waypoints relies on cars
    // staying within 100 metres of the last one they entered.
    return fromWaypoint + static_cast<float>(currentWaypoint * WAYPOINT_VALUE) +
           static_cast<float>(completedLaps * LAP_VALUE);
}

// Only strictly greater distances count, so the car may be in the list itself and equal cars share
// a place: with 530, 410 and 410, both cars at 410 are second. Empty references are skipped.
int Car::GetCarPosition(const std::vector<Ref<Car>>& allCars) const {
    const float d = GetDistance();
    int position = 1;
    for (const auto& c : allCars)
        if (c && c->GetDistance() > d) ++position;
    return position;
}

// Takes distances already measured, so ranking a whole field need not call GetDistance again for
// every pair. An empty field gives 1.
int Car::positionAmong(float d, std::span<const float> field) {
    int position = 1;
    for (float other : field)
        if (other > d) ++position;
    return position;
}

// Not a full restart: completedLaps, nextwaypoint, lapcount and both waypoint references keep
// their values.
void Car::Initialize() {
    currentWaypoint = 0;
    currentLap = 0;
    LevelCompleteCount = 0;
}

void Car::Totalwaypoints() { maxwaypoints = 10; }

void Car::CallLevelComplete() { Runtime::get().loadScene(scenes::LevelComplete); }

void Car::CallLevelFail() {
    logLine("LevelFailed");
    Runtime::get().loadScene(scenes::LevelFailed);
}

void Car::MakeHEalthBoolTrue() { TempBoolForHealth = true; }

void Car::setControl(bool canControl) {
    if (auto* controller = getComponent<OrvaHovercraftController>())
        controller->canControl = canControl;
}

// Control goes first, so a car without a camera reference still loses its input.
void Car::stopTheCar() {
    setControl(false);
    if (!camera) return;
    if (auto* cam = camera->getComponent<OrvaHovercraftCamera>()) {
        cam->distance = 10;
        cam->height = 3.5f;
    }
}

}  // namespace ardun
