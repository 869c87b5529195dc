// The race vehicles' hover controller: takes throttle and steering (keyboard, touch buttons
// or the vehicle's computer driver), adds thrust, turning torques, one hover force per
// stabilizer thruster and a self-righting torque every physics step, and runs the nitro
// boost. The player's controller publishes its speed for the race display. The effect and
// damage fields it shares with its sister are carried for the vehicle setup and read by
// nothing here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/physics/physics_world.hpp"
#include "vehicle/orva_hovercraft_base.hpp"

namespace ardun {

class AiController;
class MeshFilter;
class OrvaHovercraftCamera;

class OrvaHovercraftController : public OrvaHovercraftBase, public RayPlanner {
  public:
    OrvaHovercraftController() : OrvaHovercraftBase(150) {}

    bool isAI = false;

  private:
    Ref<AiController> AiContInstance;

  public:
    // The player's speed in km/h as a whole number, for the race display.
    static inline float PresentSpeed = 0;

    bool NitroBool = false;
    bool TempBool = false;
    Ref<OrvaHovercraftCamera> CAmera;
    Ref<SceneObject> NitroFill;
    float NitroPercent = 0;
    float Tempvalue = 0;
    Ref<Transform> BoosterEffect;

    static void describe(TypeBuilder<OrvaHovercraftController>& t);

    void Start() override;
    void Update() override;

    void Inputs() override;
    void Engine() override;

    void NitroFunction(const std::string& ButtonClick);
    void NitroFunction1(const std::string& ButtonClick);
    void ReduceNitroPercent();
    void RefillNitroPercent();

    // Kept empty: the race vehicles make no sound, particles or damage of their own.
    void SoundsInit() {}
    void ParticlesInit() {}
    void DamageInit() {}
    void LoadOriginalMeshData() {}
    void Repairing() {}
    void DeformMesh(MeshFilter* /*mesh*/, const std::vector<Vec3>& /*originalMesh*/,
                    const Collision& /*collision*/, float /*hitVal*/) {}
    void Sounds() {}

    // Hover force factor of a thruster whose ray hit at `hitDistance` along a ray of
    // `rayLength`: 1 at the thruster, 0 at the ray's end.
    static float hoverFactor(float hitDistance, float rayLength);
    // Hover ray length for `stableHeight` in the named scene (doubled in menu-like scenes).
    static float hoverRayLength(float stableHeight, std::string_view sceneName);
    // `speed` rounded to a whole number, exact halves to the even neighbour.
    static float roundHalfToEven(float speed);

    // The player's vehicle is the one without a computer driver.
    bool isPlayer() const;

    // The rays Engine casts, one from each thruster along its forward axis: the same list
    // for the step and for planning it (planRays), so that the plan holds every ray cast.
    void thrusterRays(std::vector<PlannedRay>& rays) const;
    // The thruster rays of the coming Engine step.
    void planRays(std::vector<PlannedRay>& rays) override;

  private:
    void BoostBegin();
    void BoostEnd();
    void BoostThrust();
    void TurningTorques();

    std::vector<PlannedRay> thrusterRays_;  // this step's, reused
};

}  // namespace ardun
