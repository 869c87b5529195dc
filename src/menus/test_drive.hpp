// The test drive: an open arena in the look of the selected level's planet, with ramps, walls,
// boxes and a repair pad, where the craft on show in the vehicle selection is driven by the
// sister controller with all its effects and dents. Escape (or the back key, or "BackBtn")
// returns to the vehicle selection.
#pragma once

#include <string>
#include <vector>

#include "menus/planets.hpp"
#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Environment;
class LightComponent;
class MeshRenderer;
class OrvaHovercraftCamera;
class OrvaHovercraftController1;

class TestDrive : public Component {
  public:
    // The craft to drive, 1..5, written by the vehicle selection before it opens this scene;
    // anything else drives the selected vehicle.
    static inline int VehicleOnShow = 0;

    std::vector<Ref<SceneObject>> Vehicles;  // index 0 = vehicle 1, inactive in the scene
    Ref<OrvaHovercraftCamera> camera;
    // Painted in the planet's colours when the scene wakes.
    Ref<Environment> environment;
    Ref<LightComponent> sun;
    std::vector<Ref<MeshRenderer>> groundParts;
    std::vector<Ref<MeshRenderer>> wallParts;

    static void describe(TypeBuilder<TestDrive>& t);
    std::string OnFieldsRead() override;
    void Awake() override;
    void Update() override;
    // "BackBtn" returns to the vehicle selection, "Repair" mends the craft.
    void TestDriveFunction(const std::string& ButtonClick);

    // The craft being driven (null before the scene wakes).
    OrvaHovercraftController1* craft() const { return craft_.get(); }
    int vehicleNo() const { return vehicle_; }

  private:
    void paintPlanet();

    Ref<OrvaHovercraftController1> craft_;
    int vehicle_ = 0;
    std::vector<Planet> planets_;  // read with the scene
    Vec3 startPosition_{};
    Quat startRotation_ = Quat::identity();
};

}  // namespace ardun
