// Wrong-way warning on the player's vehicle: at every wrong-way trigger the vehicle's
// heading is compared with the track segment the trigger stands for.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class CheckingWrongWay : public Component {
  public:
    std::vector<Ref<SceneObject>> WrongWayWayPoints;
    Ref<SceneObject> WayPointsParent;
    Vec3 trackdir{};
    Ref<SceneObject> CurrentWaypoint;
    Ref<SceneObject> NextWaypoint;
    int CurrentWayPointTrig = 0;
    Ref<SceneObject> WrongWayObj;

    static void describe(TypeBuilder<CheckingWrongWay>& t);

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

    // A trigger name read as a whole number: digits with optional leading zeros and
    // surrounding spaces; empty for anything else.
    static std::optional<int> triggerNumber(std::string_view name);

  private:
    void setSegment(size_t from);
    void updateTrackDir();
};

}  // namespace ardun
