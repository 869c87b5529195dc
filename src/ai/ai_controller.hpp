// The computer driver: follows the track's waypoints with a path-finding agent under the
// vehicle and produces a throttle (`SpeedOfAiVehicle`) and a steering value
// (`navigatorInput`) that the vehicle's hover controller copies every physics step. It also
// throttles down in brake zones, makes obstacles ahead passable (`AiLevel`) and can slide a
// progress marker along the race progress bar (`EnemyLevel`).
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/physics/physics_world.hpp"

namespace ardun {

class NavMeshAgent;
namespace ui {
class Image;
}  // namespace ui

class AiController : public Component, public RayPlanner {
  public:
    std::vector<Ref<SceneObject>> WayPoints;

  private:
    Ref<NavMeshAgent> navigator;
    Ref<SceneObject> navigatorObject;

  public:
    int currentWaypoint = 0;
    int nextWaypointPassRadius = 1;
    int totalWaypointPassed = 0;
    float navigatorInput = 0;
    Ref<SceneObject> WayPointsParent;
    Ref<SceneObject> CenterObj;
    float SpeedOfAiVehicle = 0;
    float SpeedValue = 0;
    bool AiLevel = false;
    bool EnemyLevel = false;
    float CurrentPercent = 0;

  private:
    int TotalWP = 0;

  public:
    float ValueToAdd = 0;
    float TempValue = 0;
    Ref<ui::Image> PlayerImage;
    float InitialValue = 0;
    // Laps the progress bar spans: every car's marker moves over the whole race on one scale
    // and stops at the bar's end, the finish.
    int progressLaps = 1;

    // The marker's offset along the progress bar after `passed` waypoints of `perLap` a lap,
    // over a bar of `laps` laps: 560 UI units a lap, held at the finish.
    static float progressOffset(int passed, int perLap, int laps);

    static void describe(TypeBuilder<AiController>& t);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void FixedRaycasts();
    void planRays(std::vector<PlannedRay>& rays) override;

    // Why this driver holds the vehicle still (logged once), "" while it drives.
    const std::string& problem() const { return problem_; }

  private:
    void holdStill(std::string why);

    std::string problem_;
    int offMeshWaypoint_ = -1;
};

}  // namespace ardun
