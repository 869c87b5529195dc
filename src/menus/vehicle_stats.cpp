/*
 * Turns the five vehicles' prefab files into three bar lengths for one of them. While the scene
 * loads, OnFieldsRead has readVehicleTuning derive the figures of all five, scales its own
 * vehicle's against the lowest and highest, and keeps the results until Start copies them to the
 * bars. One unreadable prefab is enough for OnFieldsRead to return an error, whichever vehicle the
 * panel shows.
 */
#include "menus/vehicle_stats.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace {

using nlohmann::json;

// A field of the prefab root's component of that type, else the component's own default.
float tuningValue(const json& root, const std::string& type, const std::string& field) {
    if (root.contains("components") && root["components"].is_array())
        for (const json& c : root["components"])
            if (c.is_object() && c.contains("type") && c["type"] == type && c.contains(field) &&
                c[field].is_number())
                return c[field].get<float>();
    // The prefab leaves the field out, so a fresh component is created and its initial value read
    // back through the registry. An unknown type or field, or one that isn't a number, gives 0.
    const ComponentType* t = TypeRegistry::instance().find(type);
    const FieldInfo* f = t ? t->field(field) : nullptr;
    if (!f) return 0;
    auto fresh = t->create();
    json v = f->write(*fresh);
    return v.is_number() ? v.get<float>() : 0;
}

// 1/3 for the weakest of the five, 1 for the best.
float share(float v, float lo, float hi) {
    // With lo 100 and hi 200, a value of 150 gives 1/3 + 2/3 * 0.5 = 2/3. When all five are equal
    // the bar is full, which also avoids dividing by zero.
    return hi > lo ? 1.0f / 3.0f + 2.0f / 3.0f * (v - lo) / (hi - lo) : 1.0f;
}

}  // namespace

bool readVehicleTuning(const std::string& scenesDir, int n, VehicleTuning& out,
                       std::string& error) {
    const std::string path = scenesDir + "/prefabs/Vehicle" + std::to_string(n) + ".prefab.json";
    json j;
    if (!readJsonFile(path, j, error)) {
        error = path + ": " + error;
        return false;
    }
    if (!j.is_object() || !j.contains("object") || !j["object"].is_object()) {
        error = path + ": no \"object\" entry";
        return false;
    }
    const json& root = j["object"];
    // The floors on mass and drag keep the divisions below finite when a prefab holds zero or a
    // negative number.
    float mass = std::max(1.0f, tuningValue(root, "Rigidbody", "mass"));
    // The craft grip through drag: it holds back the pull and holds the steering in line.
    float drag = std::max(0.01f, tuningValue(root, "Rigidbody", "drag"));
    out.topSpeed = tuningValue(root, "OrvaHovercraftController", "maximumSpeed");
    // Drag divides here but multiplies in the handling: with mass 300 and drag 2, a motor torque
    // of 6000 gives 10 and a steering torque of 900 gives 6.
    out.acceleration = tuningValue(root, "OrvaHovercraftController", "motorTorque") / mass / drag;
    out.handling = tuningValue(root, "OrvaHovercraftController", "steerTorque") / mass * drag;
    return true;
}

std::string VehicleStats::OnFieldsRead() {
    if (Vehicle < 1 || Vehicle > kVehicleCount)
        return "Vehicle must be 1.." + std::to_string(kVehicleCount);
    std::array<VehicleTuning, kVehicleCount> all;
    std::string error;
    for (int n = 1; n <= kVehicleCount; ++n)
        if (!readVehicleTuning(SceneLoader::loadingScenesDir(), n, all[size_t(n - 1)], error))
            return error;
    // Takes a pointer to the member so that one routine ranks each of the three figures.
    auto fill = [&](float VehicleTuning::*stat) {
        float lo = all[0].*stat, hi = lo;
        for (const auto& t : all) {
            lo = std::min(lo, t.*stat);
            hi = std::max(hi, t.*stat);
        }
        return share(all[size_t(Vehicle - 1)].*stat, lo, hi);
    };
    speed_ = fill(&VehicleTuning::topSpeed);
    acceleration_ = fill(&VehicleTuning::acceleration);
    handling_ = fill(&VehicleTuning::handling);
    return {};
}

void VehicleStats::Start() {
    if (auto* b = SpeedBar.get()) b->fillAmount = speed_;
    if (auto* b = AccelerationBar.get()) b->fillAmount = acceleration_;
    if (auto* b = HandlingBar.get()) b->fillAmount = handling_;
}

void VehicleStats::describe(TypeBuilder<VehicleStats>& t) {
    t.field("Vehicle", &VehicleStats::Vehicle)
        .field("SpeedBar", &VehicleStats::SpeedBar)
        .field("AccelerationBar", &VehicleStats::AccelerationBar)
        .field("HandlingBar", &VehicleStats::HandlingBar);
}

}  // namespace ardun
