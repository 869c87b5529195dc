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
#include "trackgen/track.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {

void RaceKindsTest::SetUp() {
    NavigationService::setCacheDir(testing::TempDir() + "ardun-racekinds-navmesh");
    debuglog::setCapture(true, false);
    debuglog::clear();
}

void RaceKindsTest::TearDown() {
    app.reset();
    OrvaHovercraftController::PresentSpeed = 0;
    debuglog::setCapture(false, true);
}

void RaceKindsTest::start(const std::string& scene, int vehicle) {
    vehicleNo = vehicle;
    AppOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.frameRate = 50;
    o.vehicle = vehicle;
    app = std::make_unique<GameApp>(o);
    std::string err;
    ASSERT_TRUE(app->start(err)) << err;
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

namespace {

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// The craft has no grip sideways: it turns its velocity only by pointing its thrust. So the
// driver picks the velocity it wants (toward a point ahead on the line, slower before the
// bends), points the nose along the change of velocity that needs and opens the throttle by
// how large that change is.
void steer(Input& input, Transform& car, Vec3 velocity, const trackgen::TrackBuild& t,
           const DrivingLine& line) {
    const Vec3 pos = car.position();
    const float speed = flat(velocity).length();
    const float d = t.nearestDistance(pos);
    const float ahead = 10.0f + speed * 0.4f;
    const float lateral = line.lateral ? line.lateral(t.wrap(d + ahead)) : 0.0f;
    const Vec3 toTarget = flat(t.surfacePoint(d + ahead, lateral) - pos);

    const Vec3 here = t.tangentAt(d);
    const Vec3 far = t.tangentAt(d + 10.0f + speed * 1.2f);
    const float turn = std::fabs(std::atan2(cross(here, far).y, dot(here, far)));
    const float wanted = std::max(14.0f, 48.0f - turn * 34.0f);

    const Vec3 change = toTarget.normalized() * wanted - flat(velocity);
    const Vec3 aim = change.length() > 0.5f ? change.normalized() : toTarget.normalized();
    const Vec3 local = car.inverseTransformDirection(aim);
    const float heading = std::atan2(local.x, local.z);
    const float steerValue = std::clamp(heading * 2.5f, -1.0f, 1.0f);
    float throttle = std::clamp(change.length() / 4.0f, 0.0f, 1.0f) * line.throttle;
    if (std::cos(heading) < 0.3f) throttle = 0;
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
        steer(app->input(), player().transform(), playerBody().velocity(), track(), line);
        stepFrames(1);
    }
    release();
    return true;
}

void RaceKindsTest::release() {
    app->input().clearAxisOverride("Vertical");
    app->input().clearAxisOverride("Horizontal");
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
