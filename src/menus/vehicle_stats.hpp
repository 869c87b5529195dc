// The short stats bars of a vehicle's details panel: speed, acceleration and handling, read
// from the vehicle's own tuning (its prefab's hover controller and body) while the scene
// loads, and shown against the other four: the best of the five fills its bar, the weakest a
// third of it.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/image.hpp"

namespace ardun {

struct VehicleTuning {
    float topSpeed = 0;      // the controller's maximum speed
    float acceleration = 0;  // motor torque per kilogram, against the drag
    float handling = 0;      // steering torque per kilogram, with the drag's grip
};

class VehicleStats : public Component {
  public:
    int Vehicle = 1;  // 1..5
    Ref<ui::Image> SpeedBar;
    Ref<ui::Image> AccelerationBar;
    Ref<ui::Image> HandlingBar;

    std::string OnFieldsRead() override;
    void Start() override;

    // The bars' fills, 1/3..1 (worked out while the scene loads).
    float speed() const { return speed_; }
    float acceleration() const { return acceleration_; }
    float handling() const { return handling_; }

    static void describe(TypeBuilder<VehicleStats>& t);

  private:
    float speed_ = 1, acceleration_ = 1, handling_ = 1;
};

// Vehicle n's tuning from scenes/prefabs/Vehicle<n>.prefab.json; false with `error` set when
// the file cannot be read. Values a prefab leaves out are the components' defaults.
bool readVehicleTuning(const std::string& scenesDir, int n, VehicleTuning& out, std::string& error);

}  // namespace ardun
