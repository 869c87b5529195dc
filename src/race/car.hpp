// The race state every vehicle carries: waypoints and laps, the distance measure the race
// manager ranks by, and how the race ends (hits, pickups, finish triggers, time-out).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class RaceMAnager;

class Car : public Component {
  public:
    int currentWaypoint = 0;
    int currentLap = 0;
    Ref<Transform> lastWaypoint;

  private:
    int lapcount = 0;

  public:
    Ref<SceneObject> LevelCompleteObj;
    int TempForWayPoints = 0;
    int LevelCompleteCountForWaypoints = 0;
    Ref<RaceMAnager> racemanagerInst;
    bool TempBoolForHealth = true;
    bool LapLevel = false;
    bool PointsCollectLevel = false;
    bool TimeLevel = false;
    bool BossLevel = false;
    Ref<SceneObject> BossLevelCompObj;
    Ref<SceneObject> PointsCollectObj;
    Ref<SceneObject> TimeCompleteObj;
    Ref<SceneObject> camera;
    int LevelCompleteCount = 0;
    bool LevelFailTempBool = false;
    int nextwaypoint = 0;
    // Laps this car has completed: crossings of the start/finish line from the last waypoint
    // to "1", less crossings back the other way. The standings count these; the lap flag
    // above stops at 1.
    int completedLaps = 0;
    // The last numbered waypoint entered, from which the standings measure how far along the
    // car is (the last trigger of any kind may be a pickup or a marker off the centreline).
    Ref<Transform> lastNumberedWaypoint;

  private:
    int maxwaypoints = 0;
    int lastWaypointNumber_ = 0;  // the highest waypoint number on the track

    static inline int WAYPOINT_VALUE = 100;
    static inline int LAP_VALUE = 10000;

  public:
    // The lap shown on the race display: 1, then 2 after the player's first lap.
    static inline int currentlp = 1;

    static void describe(TypeBuilder<Car>& t);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

    // How far along the race the car is: completed laps, then the last waypoint's number,
    // then metres past that waypoint (metres short of "1" before the car first crosses it).
    float GetDistance() const;
    int GetCarPosition(const std::vector<Ref<Car>>& allCars) const;
    // GetCarPosition for a car measured `d` among a field already measured with GetDistance:
    // one more than the number of measures greater than `d`.
    static int positionAmong(float d, std::span<const float> field);
    void Initialize();
    void Totalwaypoints();

    void CallLevelComplete();
    void CallLevelFail();
    void MakeHEalthBoolTrue();

    int laps() const { return lapcount; }

    // The waypoint number a trigger name stands for: "1" ... "62" exactly, else 0.
    static int waypointNumber(std::string_view name);

  private:
    // The player's car is the one without a computer driver.
    bool isPlayersCar() const;
    // Takes input away from the player's vehicle and pulls the camera back.
    void stopTheCar();
    void setControl(bool canControl);
};

}  // namespace ardun
