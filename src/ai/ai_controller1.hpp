// A second computer driver with the same waypoint following, navigator, brake zones and
// rays as AiController, drawing its rays as debug lines. Its outputs are class-wide and
// drive no vehicle: the hover controller and the race car recognise only AiController.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class NavMeshAgent;

class AiController1 : public Component {
  public:
    std::vector<Ref<SceneObject>> WayPoints;

  private:
    Ref<NavMeshAgent> navigator;
    Ref<SceneObject> navigatorObject;

  public:
    int currentWaypoint = 0;
    int nextWaypointPassRadius = 1;
    int totalWaypointPassed = 0;
    Ref<SceneObject> WayPointsParent;
    Ref<SceneObject> CenterObj;
    float SpeedValue = 0;
    bool AiLevel = false;

    // Shared by every instance; the last writer in a physics step wins.
    static inline float navigatorInput = 0;
    static inline float SpeedOfAiVehicle = 0;

    static void describe(TypeBuilder<AiController1>& t);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void FixedRaycasts();

    // Why this driver holds still (logged once), "" while it drives.
    const std::string& problem() const { return problem_; }

  private:
    std::string problem_;
    int offMeshWaypoint_ = -1;
};

}  // namespace ardun
