// On the player's vehicle: moves the player's marker along the race progress bar by the
// number of AI waypoint triggers passed; one lap of waypoints moves it 560 UI units, on the
// computer cars' scale, and the marker stops at the bar's end, the finish.
#pragma once

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/image.hpp"

namespace ardun {

class ForTheProgress : public Component {
  public:
    std::vector<Ref<SceneObject>> WayPoints;
    int currentWaypoint = 0;

  private:
    int TotalWP = 0;

  public:
    Ref<SceneObject> WayPointsParent;
    float CurrentPercent = 0;
    float ValueToAdd = 0;
    float TempValue = 0;
    Ref<ui::Image> PlayerImage;
    float InitialValue = 0;
    int progressLaps = 1;  // laps the bar spans

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    int totalWaypoints() const { return TotalWP; }

    static void describe(TypeBuilder<ForTheProgress>& t);
};

}  // namespace ardun
