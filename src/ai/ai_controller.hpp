// The computer driver: follows the track's waypoints with a path-finding agent under the
// vehicle and produces a throttle (`SpeedOfAiVehicle`) and a steering value
// (`navigatorInput`) that the vehicle's hover controller copies every physics step.
#pragma once

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace ardun {

class Image;
class NavMeshAgent;

class AiController : public Component {
public:
    std::vector<Ref<SceneObject>> WayPoints;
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
    float ValueToAdd = 0;
    float TempValue = 0;
    Ref<Image> PlayerImage;
    float InitialValue = 0;

    static void describe(TypeBuilder<AiController>& t);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void FixedRaycasts();

private:
    Ref<NavMeshAgent> navigator;
    Ref<SceneObject> navigatorObject;
    int TotalWP = 0;
};

}  // namespace ardun
