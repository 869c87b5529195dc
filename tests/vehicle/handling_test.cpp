// The five player vehicles' handling, measured on flat ground with the real prefabs: 0-100 km/h,
// top speed, the time to turn the velocity 90 degrees at full lock from top speed, the path
// radius and slip angle of that turn, and the fastest full-lock circle that fits Level1's
// hairpin. The table is printed on every run; the limits a new player needs are checked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "hover_fixture.hpp"
#include "platform/core/runtime.hpp"
#include "track/track_generator.hpp"

namespace ardun::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Handling {
    float zeroTo100 = -1;    // s; -1: never reached
    float topSpeed = 0;      // km/h
    float turn90 = -1;       // s to turn the velocity 90 degrees at full lock from top speed
    float pathRadius = 0;    // m, over that turn
    float slip = 0;          // degrees, the widest angle between nose and velocity in that turn
    float hairpinShare = 0;  // the fastest full-lock circle within the hairpin, share of top
};

// Heading of a horizontal direction, radians, clockwise from +z.
float heading(Vec3 v) { return std::atan2(v.x, v.z); }

float wrapAngle(float a) {
    while (a > std::numbers::pi_v<float>) a -= 2 * std::numbers::pi_v<float>;
    while (a < -std::numbers::pi_v<float>) a += 2 * std::numbers::pi_v<float>;
    return a;
}

// The tightest bend of Level1, radius of the centreline over 20 m.
float level1HairpinRadius() {
    auto parsed = trackgen::loadTrackFile(std::string(ARDUN_TEST_DATA) +
                                          "/scenes/tracks/desert_moon.track.json");
    EXPECT_TRUE(parsed.ok());
    auto built = trackgen::buildTrack(parsed.description);
    EXPECT_TRUE(built.ok());
    const auto& t = *built.track;
    float tightest = 1e9f;
    for (float d = 0; d < t.length; d += 2) {
        float turn =
            std::fabs(wrapAngle(heading(t.tangentAt(d + 10)) - heading(t.tangentAt(d - 10))));
        if (turn > 1e-4f) tightest = std::min(tightest, 20.0f / turn);
    }
    return tightest;
}

class Probe {
  public:
    explicit Probe(const std::string& prefab) {
        s.object("Vehicle1")->setActive(false);
        craft = s.app().runtime().instantiate(prefab, {0, 1.5f, 0}, Quat::identity());
        EXPECT_TRUE(craft) << prefab;
        s.seconds(kDt);
        controller().canControl = true;
    }
    OrvaHovercraftController& controller() {
        return *craft->getComponent<OrvaHovercraftController>();
    }
    Rigidbody& body() { return *craft->getComponent<Rigidbody>(); }
    Vec3 flatVelocity() {
        Vec3 v = body().velocity();
        return {v.x, 0, v.z};
    }
    float kmh() { return flatVelocity().length() * 3.6f; }
    void drive(float gas, float steer) {
        s.input().setAxisOverride("Vertical", gas);
        s.input().setAxisOverride("Horizontal", steer);
    }
    void step() { s.seconds(kDt); }

    Handling measure(float hairpinRadius) {
        Handling h;
        drive(0, 0);
        s.seconds(2);
        // Full throttle until the speed stops rising.
        drive(1, 0);
        float t = 0, best = 0, sinceBest = 0;
        while (t < 60 && sinceBest < 3) {
            step();
            t += kDt;
            if (h.zeroTo100 < 0 && kmh() >= 100) h.zeroTo100 = t;
            if (kmh() > best + 0.05f) {
                best = kmh();
                sinceBest = 0;
            } else {
                sinceBest += kDt;
            }
        }
        h.topSpeed = best;

        // Full lock right, throttle held open.
        drive(1, 1);
        const float start = heading(flatVelocity());
        float turned = 0, path = 0;
        t = 0;
        while (t < 10 && turned < std::numbers::pi_v<float> / 2) {
            step();
            t += kDt;
            path += flatVelocity().length() * kDt;
            turned = std::fabs(wrapAngle(heading(flatVelocity()) - start));
            Vec3 nose = craft->transform().forward();
            float slip = std::fabs(wrapAngle(heading(nose) - heading(flatVelocity())));
            h.slip = std::max(h.slip, slip * 180 / std::numbers::pi_v<float>);
        }
        if (turned >= std::numbers::pi_v<float> / 2) {
            h.turn90 = t;
            h.pathRadius = path / turned;
        }

        // Still at full lock, the speed held at falling shares of top speed: the first circle
        // that fits inside the hairpin.
        for (float share = 1.0f; share >= 0.3f; share -= 0.05f) {
            const float target = share * h.topSpeed;
            float arc = 0, swept = 0;
            float last = heading(flatVelocity());
            for (t = 0; t < 8; t += kDt) {
                float gas = std::clamp((target - kmh()) * 0.2f + 0.6f * share, -1.0f, 1.0f);
                drive(gas, 1);
                step();
                float now = heading(flatVelocity());
                if (t > 4) {
                    arc += flatVelocity().length() * kDt;
                    swept += std::fabs(wrapAngle(now - last));
                }
                last = now;
            }
            if (swept > 0 && arc / swept <= hairpinRadius) {
                h.hairpinShare = share;
                break;
            }
        }
        drive(0, 0);
        return h;
    }

    HoverScene s;
    SceneObject* craft = nullptr;
};

TEST(Handling, EveryVehicleTurnsTightlyAndTheFirstIsTheMostForgiving) {
    const float hairpin = level1HairpinRadius();
    std::printf("Level1 hairpin radius %.1f m\n", hairpin);
    std::printf("vehicle  0-100 km/h  top km/h  90 deg s  radius m  slip deg  hairpin share\n");
    Handling all[5];
    for (int k = 1; k <= 5; ++k) {
        Probe p("Vehicle" + std::to_string(k));
        ASSERT_TRUE(p.craft);
        Handling& h = all[k - 1] = p.measure(hairpin);
        std::printf("%7d  %10.2f  %8.0f  %8.2f  %8.1f  %8.1f  %13.2f\n", k, h.zeroTo100, h.topSpeed,
                    h.turn90, h.pathRadius, h.slip, h.hairpinShare);
    }
    for (int k = 0; k < 5; ++k) {
        const Handling& h = all[k];
        EXPECT_GT(h.zeroTo100, 0) << "vehicle " << k + 1;
        EXPECT_GT(h.turn90, 0) << "vehicle " << k + 1;
        EXPECT_LE(h.turn90, 2.5f) << "vehicle " << k + 1;
        EXPECT_LE(h.slip, 20.0f) << "vehicle " << k + 1;
        EXPECT_GE(h.hairpinShare, 0.6f) << "vehicle " << k + 1;
    }
    // Vehicle 5 is the fastest; vehicle 1 slides least and takes the hairpin at the largest share.
    for (int k = 0; k < 4; ++k) EXPECT_GT(all[4].topSpeed, all[k].topSpeed) << k + 1;
    for (int k = 1; k < 5; ++k) {
        EXPECT_LE(all[0].slip, all[k].slip) << k + 1;
        EXPECT_GE(all[0].hairpinShare, all[k].hairpinShare) << k + 1;
    }
}

// A parked craft holds still: with its controls held by the race and with no input.
TEST(Handling, AParkedCraftHoldsStill) {
    for (const char* prefab :
         {"Vehicle1", "Vehicle2", "Vehicle3", "Vehicle4", "Vehicle5", "AiCar"}) {
        // A computer car without input is driving: only its held state is a parked one.
        const bool computer = std::string(prefab) == "AiCar";
        for (bool held : {true, false}) {
            if (computer && !held) continue;
            Probe p(prefab);
            ASSERT_TRUE(p.craft) << prefab;
            p.controller().canControl = !held;
            p.drive(0, 0);
            p.s.seconds(4);  // settling from the drop
            const Vec3 from = p.craft->transform().position();
            float fastest = 0;
            for (int i = 0; i < 300; ++i) {
                p.step();
                fastest = std::max(fastest, p.body().velocity().length());
            }
            EXPECT_LE(fastest, 0.05f) << prefab << (held ? " held" : " without input");
            EXPECT_LT(distance(from, p.craft->transform().position()), 0.25f) << prefab;
        }
    }
}

}  // namespace
}  // namespace ardun::test
