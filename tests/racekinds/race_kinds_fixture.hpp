// Runs the race-kind scenes headless at 50 frames a second (one physics step per frame) and
// drives the player's car: along the ring with the ordinary "Vertical" and "Horizontal"
// axes, or by setting it down at a spot of the track and letting the physics find the
// trigger volumes there.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/core/runtime.hpp"

namespace ardun {
class Car;
class OrvaHovercraftController;
class Rigidbody;
namespace trackgen {
struct TrackBuild;
}
}  // namespace ardun

namespace ardun::test {

// The vector in the ground plane: its height dropped.
Vec3 flat(Vec3 v);

// The four race scenes, one per level kind.
inline constexpr const char* kLapRace = "Level1";
inline constexpr const char* kCollectRace = "Level2";
inline constexpr const char* kTimedRace = "Level3";
inline constexpr const char* kBossRace = "Level4";

// How the test driver takes the ring: throttle cap and the lateral offset from the
// centreline (metres, positive to the right) it aims for at a distance along the track.
struct DrivingLine {
    float throttle = 1;
    std::function<float(float distance)> lateral;
};

class RaceKindsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the game on `scene` with vehicle `vehicle`; the scene's start-up has run.
    void start(const std::string& scene, int vehicle = 1);

    GameApp& app() { return harness->app(); }
    Runtime& rt() { return harness->runtime(); }
    std::string sceneName() { return rt().activeSceneName(); }
    // Game seconds since the game started; it runs on across scene loads.
    double now() { return rt().time().time; }
    // An object by name, or by a path from a root object ("RaceScreen/Pause"), inactive ones
    // included.
    SceneObject* obj(const std::string& path);
    template <class T>
    T* comp(const std::string& path) {
        SceneObject* o = obj(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    std::string text(const std::string& path);
    bool shown(const std::string& path);
    bool logged(const std::string& line) const;
    long countLogged(const std::string& line) const;

    // The player's car: the copy "Vehicle<n>" of the chosen vehicle.
    SceneObject& player();
    Car& playerCar();
    OrvaHovercraftController& playerController();
    Rigidbody& playerBody();
    const trackgen::TrackBuild& track();
    // Distance along the ring of the waypoint trigger "k" (1-based).
    float waypointDistance(int k);
    // Distance along the ring of an object's position.
    float trackDistance(const SceneObject& o);

    // Clicks an interface button by name, as a tap on it would.
    void press(const std::string& button);
    // Closes the objective panel and runs the countdown up to just after Go.
    void startRace();

    void stepFrames(long n) { harness->frames(n); }
    // Steps frames until the game clock reaches `t` (see now()).
    void stepUntil(double t);
    // Steps frames while `keepGoing` holds, at most `seconds` of game time; false on time-out.
    bool stepWhile(const std::function<bool()>& keepGoing, double seconds);
    // Drives the player's car with the axes until `done` holds or `seconds` pass.
    bool driveUntil(const std::function<bool()>& done, double seconds,
                    const DrivingLine& line = {});
    // Lets go of the axes.
    void release();
    // Puts a car down at rest `distance` metres along the ring, `lateral` metres right of
    // the centreline, facing the driving direction (or against it), and steps two physics
    // steps so the trigger volumes there see it.
    void setDown(SceneObject& car, float distance, float lateral = 0, bool backwards = false);
    // The same without stepping.
    void putOnTrack(SceneObject& car, float distance, float lateral = 0, bool backwards = false);
    void setDown(float distance, float lateral = 0, bool backwards = false) {
        setDown(player(), distance, lateral, backwards);
    }
    // Moves a car to a pose at rest, without stepping.
    static void place(SceneObject& car, Vec3 position, Quat rotation);
    // A lap by hops: every waypoint trigger "1" ... "n" in turn, then "1" and "2" again, so
    // the lap has counted when it returns.
    void hopALap();

    // Game time of the first frame at whose end `condition` holds (stepping from now).
    double timeWhen(const std::function<bool()>& condition, double seconds);

    std::unique_ptr<Harness> harness;
    int vehicleNo = 1;
    double goAt = 0;  // game time of the countdown's Go
};

}  // namespace ardun::test
