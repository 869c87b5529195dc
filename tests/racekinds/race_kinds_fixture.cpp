#include "race_kinds_fixture.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_events.hpp"
#include "race/car.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {

void RaceKindsTest::SetUp() {
    NavigationService::setCacheDir(testing::TempDir() + "ardun-racekinds-navmesh");
}

void RaceKindsTest::TearDown() {
    harness.reset();
    OrvaHovercraftController::PresentSpeed = 0;
}

void RaceKindsTest::start(const std::string& scene, int vehicle) {
    vehicleNo = vehicle;
    AppOptions o;
    o.frameRate = 50;
    o.vehicle = vehicle;
    harness = std::make_unique<Harness>(scene, ARDUN_TEST_DATA, o);
    ASSERT_TRUE(harness->ok()) << harness->error();
    stepFrames(1);
}

SceneObject* RaceKindsTest::obj(const std::string& path) {
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return rt().scene().findIncludingInactive(path);
    const std::string root = path.substr(0, slash);
    for (SceneObject* o : rt().scene().rootObjects())
        if (o->name == root)
            if (SceneObject* c = o->findChild(path.substr(slash + 1))) return c;
    return nullptr;
}

std::string RaceKindsTest::text(const std::string& path) {
    auto* t = comp<ui::Text>(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->text : "";
}

bool RaceKindsTest::shown(const std::string& path) {
    SceneObject* o = obj(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->activeInHierarchy();
}

bool RaceKindsTest::logged(const std::string& line) const { return countLogged(line) > 0; }

long RaceKindsTest::countLogged(const std::string& line) const {
    const auto& lines = debuglog::lines();
    return std::count(lines.begin(), lines.end(), line);
}

SceneObject& RaceKindsTest::player() {
    SceneObject* o = obj("Vehicle" + std::to_string(vehicleNo));
    if (!o) throw std::runtime_error("no player's vehicle in " + sceneName());
    return *o;
}

Car& RaceKindsTest::playerCar() { return *player().getComponent<Car>(); }

OrvaHovercraftController& RaceKindsTest::playerController() {
    return *player().getComponent<OrvaHovercraftController>();
}

Rigidbody& RaceKindsTest::playerBody() { return *player().getComponent<Rigidbody>(); }

const trackgen::TrackBuild& RaceKindsTest::track() {
    TrackBuilder* b = TrackBuilder::inScene();
    if (!b || !b->track()) throw std::runtime_error("no track in " + sceneName());
    return *b->track();
}

float RaceKindsTest::trackDistance(const SceneObject& o) {
    return track().nearestDistance(o.transform().position());
}

void RaceKindsTest::press(const std::string& button) {
    ASSERT_TRUE(ui::pressButtonByName(rt().scene(), button)) << button;
}

void RaceKindsTest::startRace() {
    press("ObjectiveClose");
    goAt = now() + 3;
    stepUntil(goAt + 0.05);
}

void RaceKindsTest::stepUntil(double t) {
    for (long guard = 0; now() < t - 1e-9; ++guard) {
        ASSERT_LT(guard, 1000000) << "game time stands still";
        stepFrames(1);
    }
}

bool RaceKindsTest::stepWhile(const std::function<bool()>& keepGoing, double seconds) {
    const double end = now() + seconds;
    while (keepGoing()) {
        if (now() >= end) return false;
        stepFrames(1);
    }
    return true;
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

namespace {

// The test hovercraft (Hovercraft.prefab.json): full throttle pushes 24 m/s², the drag takes
// 0.4/s of the velocity (sideways as much as forwards), and full steering holds a yaw rate
// of about 0.83 rad/s at rest, less with speed as the steering torque fades.
constexpr float kThrust = 24.0f;
constexpr float kDrag = 0.4f;
float fullSteerYawRate(float speed) { return 0.83f * (1.0f - 0.009f * speed); }

constexpr float kTopSpeed = 32.0f;       // m/s on the straights
constexpr float kBendPull = 7.0f;        // m/s² sideways the driver asks for in a bend
constexpr float kBendYawRate = 0.4f;     // rad/s it turns at most in a bend
constexpr float kCoastLoss = 0.25f;      // m/s it sheds per metre coasting into a bend
constexpr float kCrossingSpeed = 12.0f;  // m/s while more than 5 m off its line

// The road's curvature at `s` (1/m), positive where it bends to the right.
float curvature(const trackgen::TrackBuild& t, float s) {
    const Vec3 before = flat(t.tangentAt(t.wrap(s - 2))).normalized();
    const Vec3 after = flat(t.tangentAt(t.wrap(s + 2))).normalized();
    return dot(after - before, flat(t.rightAt(t.wrap(s))).normalized()) / 4;
}

// The craft has no grip sideways: it changes its velocity only by pointing its thrust, and the
// steering sets a yaw torque, not a heading. A driver that just points at the line weaves
// about it, several metres either side. This one works in stages, each damped so that the
// car settles on the line:
//  - the speed: top speed, less ahead of a bend so that it can coast down to what the bend
//    allows, and slow while far off its line so that it crosses before it speeds away;
//  - the sideways speed toward the line: by the gap, but no more than it can shed again
//    before it gets there, so it does not shoot past;
//  - the acceleration for both, with what the drag takes and the pull the bend needs; the
//    nose points along it and its size opens the throttle;
//  - the steering that turns the nose there, braked by the yaw rate. While the nose is far
//    off, the throttle stays shut rather than push the car the wrong way.
void steer(Input& input, Transform& car, Vec3 velocity, Vec3 angularVelocity,
           const trackgen::TrackBuild& t, const DrivingLine& line) {
    const Vec3 pos = car.position();
    const Vec3 v = flat(velocity);
    const float speed = v.length();
    const float d = t.nearestDistance(pos);
    const trackgen::TrackFrame here = t.frameAt(d);
    const Vec3 along = flat(here.forward).normalized();
    const Vec3 right = flat(here.right).normalized();
    const float lateral = dot(flat(pos - here.position), right);
    const float alongSpeed = dot(v, along);
    const float lateralSpeed = dot(v, right);

    // The line a second or so ahead, so that the car has started across when it gets there.
    const float wantLateral = line.lateral ? line.lateral(t.wrap(d + 4.0f + speed * 1.2f)) : 0.0f;
    const float gap = wantLateral - lateral;

    float wanted = kTopSpeed;
    for (float s = 0; s <= 80; s += 4) {
        const float k = std::fabs(curvature(t, d + s));
        if (k > 1e-4f)
            wanted = std::min(
                wanted, std::min(std::sqrt(kBendPull / k), kBendYawRate / k) + kCoastLoss * s);
    }
    const float offLine = std::clamp((std::fabs(gap) - 1.5f) / 3.5f, 0.0f, 1.0f);
    wanted = std::min(wanted, kTopSpeed + (kCrossingSpeed - kTopSpeed) * offLine);

    // Sideways it can shed about 3 m/s², once the nose has swung round (0.3 s).
    const float stopping =
        std::sqrt(2 * 3.0f * std::max(std::fabs(gap) - std::fabs(lateralSpeed) * 0.3f, 0.0f));
    const float wantLateralSpeed =
        std::copysign(std::min({std::fabs(gap) / (0.4f + 0.03f * speed), stopping,
                                std::min(8.0f, 1.0f + 0.5f * speed)}),
                      gap);
    const float bend = curvature(t, d + speed * 0.3f);
    const float accLateral = std::clamp((wantLateralSpeed - lateralSpeed) / 0.4f +
                                            kDrag * lateralSpeed + alongSpeed * alongSpeed * bend,
                                        -18.0f, 18.0f);
    const float accAlong = (wanted - alongSpeed) / 0.5f + kDrag * alongSpeed;

    const float thrust = std::min(std::hypot(std::max(accAlong, 0.0f), accLateral), kThrust);
    const float angle = std::clamp(std::atan2(accLateral, std::max(accAlong, 3.0f)), -1.2f, 1.2f);
    const Vec3 aim = along * std::cos(angle) + right * std::sin(angle);

    const Vec3 local = car.inverseTransformDirection(aim);
    const float heading = std::atan2(local.x, local.z);
    const float yawRate = dot(angularVelocity, car.up());
    const float fullYaw = fullSteerYawRate(speed);
    const float wantYaw = std::clamp(heading * 5.0f + alongSpeed * bend, -fullYaw, fullYaw);
    const float steerValue =
        std::clamp(wantYaw / fullYaw + (wantYaw - yawRate) * 3.0f, -1.0f, 1.0f);
    // Full throttle with the nose on its aim, none from half a radian off.
    const float onAim =
        std::clamp((std::cos(heading) - std::cos(0.5f)) / (1 - std::cos(0.5f)), 0.0f, 1.0f);
    const float throttle = thrust / kThrust * onAim * line.throttle;
    input.setAxisOverride("Vertical", throttle);
    input.setAxisOverride("Horizontal", steerValue);
}

}  // namespace

bool RaceKindsTest::driveUntil(const std::function<bool()>& done, double seconds,
                               const DrivingLine& line) {
    const double end = now() + seconds;
    while (!done()) {
        if (now() >= end) {
            release();
            return false;
        }
        steer(harness->input(), player().transform(), playerBody().velocity(),
              playerBody().angularVelocity(), track(), line);
        stepFrames(1);
    }
    release();
    return true;
}

void RaceKindsTest::release() {
    harness->input().clearAxisOverride("Vertical");
    harness->input().clearAxisOverride("Horizontal");
}

void RaceKindsTest::place(SceneObject& car, Vec3 position, Quat rotation) {
    car.transform().setPosition(position);
    car.transform().setRotation(rotation);
    if (auto* body = car.getComponent<Rigidbody>()) {
        body->setVelocity({});
        body->setAngularVelocity({});
    }
}

void RaceKindsTest::putOnTrack(SceneObject& car, float distance, float lateral, bool backwards) {
    const trackgen::TrackFrame f = track().frameAt(track().wrap(distance));
    place(car, track().surfacePoint(f.distance, lateral) + f.up * 1.5f,
          Quat::lookRotation(backwards ? -f.forward : f.forward, f.up));
}

void RaceKindsTest::setDown(SceneObject& car, float distance, float lateral, bool backwards) {
    putOnTrack(car, distance, lateral, backwards);
    stepFrames(2);
}

float RaceKindsTest::waypointDistance(int k) {
    const auto& t = track();
    return t.length * static_cast<float>(k - 1) / static_cast<float>(t.waypoints.size());
}

void RaceKindsTest::hopALap() {
    const int n = static_cast<int>(track().waypoints.size());
    for (int k = 1; k <= n; ++k) setDown(waypointDistance(k));
    setDown(waypointDistance(1));
    setDown(waypointDistance(2));
}

double RaceKindsTest::timeWhen(const std::function<bool()>& condition, double seconds) {
    const double end = now() + seconds;
    while (!condition()) {
        if (now() >= end) {
            ADD_FAILURE() << "the awaited moment did not come within " << seconds << " s";
            return now();
        }
        stepFrames(1);
    }
    return now();
}

}  // namespace ardun::test
