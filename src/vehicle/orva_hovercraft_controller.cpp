/*
 * Turns throttle and steering into forces on a hovering rigidbody, and runs a nitro reserve that
 * drains during a boost and refills afterwards. Each physics step first settles the inputs, from
 * the keyboard, the touch buttons or the vehicle's AiController, then applies thrust, turning
 * torques, a lift force for each thruster that finds ground, and a righting torque. Each frame
 * compares the UsingBooster key with TempBool to begin or end a boost, and named repeating calls
 * then change the reserve. Start has to run first: it finds the body, picks the player's control
 * scheme and resets the boost state.
 */
#include "vehicle/orva_hovercraft_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ai/ai_controller.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/ui/image.hpp"
#include "state/keys.hpp"
#include "vehicle/hover_drive.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_tap_button.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"

namespace ardun {

namespace {

// Scenes that show a vehicle outside a race; its hover ray is twice as long there.
constexpr std::array<std::string_view, 6> kMenuLikeScenes = {
    "Menu", "VehicleSel", "LevelComplete", "LevelFailed", "Settings", "Store"};

bool isInHierarchyOf(const SceneObject* o, const SceneObject& root) {
    return hover::isPartOf(o, root);
}

// A gauge without an Image component is left as it is.
void setNitroGaugeFill(SceneObject& gauge, float fill) {
    if (auto* image = gauge.getComponent<ui::Image>()) image->fillAmount = fill;
}

}  // namespace

// ReduceNitroPercent and RefillNitroPercent go by the same strings here and in the InvokeRepeating
// and CancelInvoke calls, so a rename has to change both places. The private speed, stability and
// reflection are not listed.
void OrvaHovercraftController::describe(TypeBuilder<OrvaHovercraftController>& t) {
    t.field("isAI", &OrvaHovercraftController::isAI)
        .field("COM", &OrvaHovercraftController::COM)
        .field("canControl", &OrvaHovercraftController::canControl)
        .field("engineRunning", &OrvaHovercraftController::engineRunning)
        .field("_controllerType", &OrvaHovercraftController::_controllerType)
        .field("accelerateButtonUI", &OrvaHovercraftController::accelerateButtonUI)
        .field("reverseButtonUI", &OrvaHovercraftController::reverseButtonUI)
        .field("leftUI", &OrvaHovercraftController::leftUI)
        .field("rightUI", &OrvaHovercraftController::rightUI)
        .field("accelerateButtonTap", &OrvaHovercraftController::accelerateButtonTap)
        .field("reverseButtonTap", &OrvaHovercraftController::reverseButtonTap)
        .field("leftTap", &OrvaHovercraftController::leftTap)
        .field("rightTap", &OrvaHovercraftController::rightTap)
        .field("stabilizerThrusters", &OrvaHovercraftController::stabilizerThrusters)
        .field("motorTorque", &OrvaHovercraftController::motorTorque)
        .field("steerTorque", &OrvaHovercraftController::steerTorque)
        .field("stabilizerTorque", &OrvaHovercraftController::stabilizerTorque)
        .field("engineTorqueCurve", &OrvaHovercraftController::engineTorqueCurve)
        .field("maximumSpeed", &OrvaHovercraftController::maximumSpeed)
        .field("gasInput", &OrvaHovercraftController::gasInput)
        .field("steerInput", &OrvaHovercraftController::steerInput)
        .field("stableHeight", &OrvaHovercraftController::stableHeight)
        .field("maximumAngularVelocity", &OrvaHovercraftController::maximumAngularVelocity)
        .field("engineSound", &OrvaHovercraftController::engineSound)
        .field("crashSounds", &OrvaHovercraftController::crashSounds)
        .field("thrusterGroundSmoke", &OrvaHovercraftController::thrusterGroundSmoke)
        .field("thrusterParticles", &OrvaHovercraftController::thrusterParticles)
        .field("headLights", &OrvaHovercraftController::headLights)
        .field("particleLights", &OrvaHovercraftController::particleLights)
        .field("contactSparkle", &OrvaHovercraftController::contactSparkle)
        .field("maximumContactSparkle", &OrvaHovercraftController::maximumContactSparkle)
        .field("useDamage", &OrvaHovercraftController::useDamage)
        .field("deformableMeshFilters", &OrvaHovercraftController::deformableMeshFilters)
        .field("randomizeVertices", &OrvaHovercraftController::randomizeVertices)
        .field("damageRadius", &OrvaHovercraftController::damageRadius)
        .field("sleep", &OrvaHovercraftController::sleep)
        .field("maximumDamage", &OrvaHovercraftController::maximumDamage)
        .field("damageMultiplier", &OrvaHovercraftController::damageMultiplier)
        .field("repairNow", &OrvaHovercraftController::repairNow)
        .field("NitroBool", &OrvaHovercraftController::NitroBool)
        .field("TempBool", &OrvaHovercraftController::TempBool)
        .field("CAmera", &OrvaHovercraftController::CAmera)
        .field("NitroFill", &OrvaHovercraftController::NitroFill)
        .field("NitroPercent", &OrvaHovercraftController::NitroPercent)
        .field("Tempvalue", &OrvaHovercraftController::Tempvalue)
        .field("BoosterEffect", &OrvaHovercraftController::BoosterEffect)
        .method("ReduceNitroPercent", &OrvaHovercraftController::ReduceNitroPercent)
        .method("RefillNitroPercent", &OrvaHovercraftController::RefillNitroPercent)
        .handler("NitroFunction", &OrvaHovercraftController::NitroFunction)
        .handler("NitroFunction1", &OrvaHovercraftController::NitroFunction1);
}

// The nearer the ground, the stronger the lift: on a ray of 3, a hit at 0.75 gives 0.75 and a hit
// at 2.25 gives 0.25. The ray length is a divisor and must not be zero.
float OrvaHovercraftController::hoverFactor(float hitDistance, float rayLength) {
    return lerp(1.0f, 0.0f, hitDistance / rayLength);
}

float OrvaHovercraftController::hoverRayLength(float height, std::string_view sceneName) {
    // The scene name has to match exactly. A height of 3 gives a ray of 6 in "Menu" and of 3 in a
    // scene that is not listed.
    bool menuLike = std::find(kMenuLikeScenes.begin(), kMenuLikeScenes.end(), sceneName) !=
                    kMenuLikeScenes.end();
    return menuLike ? height * 2 : height;
}

float OrvaHovercraftController::roundHalfToEven(float value) {
    // The default floating-point rounding mode sends exact halves to the even neighbour.
    return std::nearbyint(value);
}

// Looks for the component and ignores isAI, which is a described field and can be true without
// one.
bool OrvaHovercraftController::isPlayer() const { return getComponent<AiController>() == nullptr; }

void OrvaHovercraftController::Start() {
    // Holds back the gauge and its first full reserve: Update touches them only once this key
    // reads 1.
    keys::CanNitroFill.set(0);

    // Replaces the player's described controller type, while a computer-driven vehicle keeps its
    // own. This has to precede the test below that decides whether touch buttons are looked up.
    if (isPlayer())
        _controllerType = Input::current().isDevelopmentBuild()
                              ? ControllerType::KeyboardController
                              : ControllerType::MobileUIController;

    if (getComponent<AiController>()) isAI = true;
    // isAI can already be true on a vehicle without a driver component. The reference is then
    // null, which Inputs checks before reading from it.
    if (isAI) AiContInstance = getComponent<AiController>();

    // A child named "Booster" takes the place of any described effect. It starts hidden, and a
    // drain tick that leaves some reserve shows it.
    if (SceneObject* booster = gameObject().findChild("Booster")) {
        BoosterEffect = &booster->transform();
        booster->setActive(false);
    }

    rigid = getComponent<Rigidbody>();
    if (rigid) {
        if (COM) rigid->setCenterOfMass(COM->localPosition());
        rigid->maxAngularVelocity = maximumAngularVelocity;
    }

    if (_controllerType == ControllerType::MobileUIController ||
        _controllerType == ControllerType::MobileTapController)
        MobileControllersInit();

    // Both are described fields, so a loaded value is cleared here. A TempBool left true could
    // make Update end a boost that never began.
    NitroBool = false;
    TempBool = false;

    CAmera = findObjectOfType<OrvaHovercraftCamera>();
    if (Scene* s = gameObject().scene()) s->service<PhysicsWorld>().addRayPlanner(*this);
}

// An empty thruster slot adds no ray, so a position in this list is not a thruster index. Engine
// therefore works from each ray's own origin and direction.
void OrvaHovercraftController::thrusterRays(std::vector<PlannedRay>& rays) const {
    const float rayLength = hoverRayLength(stableHeight, Runtime::get().activeSceneName());
    // Thrusters push off solid things only: the waypoint and warning volumes across the road
    // would otherwise jolt the craft each time a tilted ray dips into one.
    for (const Ref<Transform>& thruster : stabilizerThrusters)
        if (thruster) rays.push_back({thruster->position(), thruster->forward(), rayLength, false});
}

// The same two conditions stand between FixedUpdate and the casts in Engine, so no rays are
// planned for a step that casts none.
void OrvaHovercraftController::planRays(std::vector<PlannedRay>& rays) {
    if (engineRunning && rigid) thrusterRays(rays);
}

void OrvaHovercraftController::MobileControllersInit() {
    if (_controllerType == ControllerType::MobileUIController) {
        // The array order is accelerate, reverse, left, right, and the tap buttons below rely on
        // the same order.
        auto b = hover::touchButtons<OrvaHovercraftUIButton>();
        accelerateButtonUI = b[0];
        reverseButtonUI = b[1];
        leftUI = b[2];
        rightUI = b[3];
    }
    if (_controllerType == ControllerType::MobileTapController) {
        auto b = hover::touchButtons<OrvaHovercraftTapButton>();
        accelerateButtonTap = b[0];
        reverseButtonTap = b[1];
        leftTap = b[2];
        rightTap = b[3];
    }
}

void OrvaHovercraftController::Update() {
    // The reserve moves in steps of 5 between 0 and 100, so below 5 means it has run out, even if
    // the boost key is still held at 1.
    if (BoosterEffect && NitroPercent < 5) BoosterEffect->gameObject().setActive(false);
    int usingBooster = keys::UsingBooster.get();
    // TempBool remembers that a boost is under way, so a key that stays at 1 starts the drain
    // timer once and not again on every frame.
    if (usingBooster == 1 && !TempBool) BoostBegin();
    if (usingBooster == 0 && TempBool) BoostEnd();

    if (isPlayer() && keys::CanNitroFill.get() == 1) {
        // Looked up again each frame until the gauge exists. Fill, percentage and Tempvalue are
        // set together so that they agree at full: 100 percent is a fill of 1.
        if (!NitroFill) {
            // The reserve fills when the gauge first appears; without one there is none.
            if (SceneObject* gauge = findObject("BoosterFill")) {
                NitroFill = gauge;
                setNitroGaugeFill(*gauge, 1);
                NitroPercent = 100;
                Tempvalue = 1;
                logLine("CallingNitro");
            }
        }
        if (NitroFill) setNitroGaugeFill(*NitroFill, Tempvalue);
    }

    const bool player = isPlayer();
    // PresentSpeed is static and shared by all controllers, so a rival writing it would overwrite
    // the player's reading. A speed of 142.5 shows as 142 and 143.5 as 144.
    if (player) PresentSpeed = roundHalfToEven(speed);
    // Only the player's vehicle reads the keyboard: holding space must not stall the rivals,
    // and a computer car holds no key, so a boost the player began ends its flag at once.
    NitroBool = player && Input::current().getKey(Key::Space);
}

// Inputs comes first so that Engine uses this step's gas and steering. With the engine stopped the
// inputs are still read, but there is no lift or righting torque.
void OrvaHovercraftController::FixedUpdate() {
    Inputs();
    if (engineRunning) {
        Engine();
        Stabilizer();
    }
}

void OrvaHovercraftController::Inputs() {
    const Input& in = Input::current();
    // Copies the driver's latest wishes into the same two fields the player's controls fill, so
    // Engine need not know who is driving. It does nothing for the player.
    auto feedFromAi = [&] {
        if (!isPlayer() && AiContInstance) {
            gasInput = AiContInstance->SpeedOfAiVehicle;
            steerInput = AiContInstance->navigatorInput;
        }
    };

    switch (_controllerType) {
        case ControllerType::KeyboardController:
            if (!canControl) {
                gasInput = 0;
                steerInput = 0;
                break;
            }
            feedFromAi();
            // While space is held, gas keeps its last value and Engine adds no ordinary thrust.
            // Steering is read again below if a boost with reserve is under way.
            if (isPlayer() && !NitroBool) {
                gasInput = in.getAxis("Vertical");
                steerInput = in.getAxis("Horizontal");
            }
            if (isPlayer() && TempBool && NitroPercent > 0) {
                steerInput = in.getAxis("Horizontal");
                BoostThrust();
            }
            break;
        case ControllerType::MobileUIController:
            if (!canControl) {
                gasInput = 0;
                steerInput = 0;
                break;
            }
            feedFromAi();
            if (isPlayer() && !TempBool) {
                // Opposite buttons are subtracted, so equal readings cancel: 1 for accelerate and
                // 1 for reverse give a gas of 0.
                gasInput = hover::inputOf(accelerateButtonUI) - hover::inputOf(reverseButtonUI);
                steerInput = hover::inputOf(rightUI) - hover::inputOf(leftUI);
            }
            // Here TempBool alone separates ordinary driving from boosting. Gas keeps the value it
            // had when the boost began, and steering stays live.
            if (isPlayer() && TempBool && NitroPercent > 0) {
                steerInput = hover::inputOf(rightUI) - hover::inputOf(leftUI);
                BoostThrust();
            }
            break;
        case ControllerType::MobileTapController:
            if (canControl) {
                gasInput = hover::inputOf(accelerateButtonTap) - hover::inputOf(reverseButtonTap);
                steerInput = hover::inputOf(rightTap) - hover::inputOf(leftTap);
            } else {
                gasInput = 0;
                steerInput = 0;
            }
            break;
    }
}

// Pushes with one and a half times the motor torque whatever the gas, 30000 times the curve at the
// default 20000. There is no test against maximumSpeed, so only the curve can taper it. It runs
// from Inputs, before Engine measures the speed, and so uses the speed of the previous step.
void OrvaHovercraftController::BoostThrust() {
    if (!rigid) return;
    rigid->addRelativeForce(Vec3::forward() *
                            (motorTorque * 1.5f * engineTorqueCurve.evaluate(speed)));
    TurningTorques();
}

// Dereferences the body without a check; both callers return early when it is null.
void OrvaHovercraftController::TurningTorques() {
    hover::addTurningTorques(*rigid, motorTorque, steerTorque, gasInput, steerInput, speed,
                             maximumSpeed);
}

void OrvaHovercraftController::Engine() {
    if (!rigid) return;
    // Converts metres per second to km/h, the unit of maximumSpeed and of PresentSpeed: 50 m/s
    // becomes 180.
    speed = rigid->velocity().length() * 3.6f;

    // Thrust stops at the limit but nothing brakes the craft there. Reverse is held to a quarter
    // of forward power: a gas of -1 counts as -0.25, or 5000 of the default 20000 before the
    // curve.
    if (speed < maximumSpeed && !NitroBool)
        rigid->addRelativeForce(
            Vec3::forward() *
            (motorTorque * std::clamp(gasInput, -0.25f, 1.0f) * engineTorqueCurve.evaluate(speed)));

    TurningTorques();

    // Clearing a vector keeps its capacity, so later steps can fill it without allocating.
    thrusterRays_.clear();
    thrusterRays(thrusterRays_);
    for (const PlannedRay& ray : thrusterRays_) {
        RaycastHit hit;
        if (!physicsRaycast(ray.origin, ray.direction, ray.maxDistance, hit, ray.hitTriggers))
            continue;
        // A ray that meets the craft's own parts gives no lift, otherwise the craft would push off
        // itself.
        if (!hit.object || isInHierarchyOf(hit.object, gameObject())) continue;
        // The force acts against the ray at the thruster's own position, so a corner nearer the
        // ground is pushed harder and the craft levels out. With a ray of 3 and the default 20000,
        // a hit at 0.75 gives 15000 and one at 2.25 gives 5000.
        float k = hoverFactor(hit.distance, ray.maxDistance);
        rigid->addForceAtPosition(-ray.direction * (k * stabilizerTorque), ray.origin);
    }
}

void OrvaHovercraftController::Stabilizer() {
    if (rigid) hover::addRightingTorque(*rigid, transform().up(), stability, reflection);
}

// Other button names are ignored. Update still compares TempBool with UsingBooster, so a boost
// begun here ends at the next Update that reads the key as 0.
void OrvaHovercraftController::NitroFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Booster") BoostBegin();
}

void OrvaHovercraftController::NitroFunction1(const std::string& ButtonClick) {
    if (ButtonClick == "Booster") BoostEnd();
}

// The drain takes 5 points at once and then every 0.1 seconds, so a full reserve is gone after 20
// ticks, about two seconds. The refill is cancelled so that the two timers do not work against
// each other.
void OrvaHovercraftController::BoostBegin() {
    NitroBool = true;
    InvokeRepeating("ReduceNitroPercent", 0, 0.1f);
    CancelInvoke("RefillNitroPercent");
    TempBool = true;
}

// The refill gives 5 points at once and then every 1.5 seconds, so going from empty to full takes
// 20 ticks, a little under half a minute. It goes on ticking at 100, without effect, until the
// next boost cancels it.
void OrvaHovercraftController::BoostEnd() {
    TempBool = false;
    CancelInvoke("ReduceNitroPercent");
    if (BoosterEffect) BoosterEffect->gameObject().setActive(false);
    InvokeRepeating("RefillNitroPercent", 0, 1.5f);
}

// Tempvalue is the reserve as a fraction for the gauge: 100 drops to 95 and the fill to 0.95. The
// effect is tested after the subtraction, so the tick from 5 to 0 does not show it again.
void OrvaHovercraftController::ReduceNitroPercent() {
    NitroPercent = std::max(NitroPercent - 5, 0.0f);
    Tempvalue = NitroPercent * 0.01f;
    if (BoosterEffect && NitroPercent > 0) BoosterEffect->gameObject().setActive(true);
}

// Capped at 100, which keeps the gauge fraction at or below 1.
void OrvaHovercraftController::RefillNitroPercent() {
    NitroPercent = std::min(NitroPercent + 5, 100.0f);
    Tempvalue = NitroPercent * 0.01f;
}

}  // namespace ardun
