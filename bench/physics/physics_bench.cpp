// One fixed step of a race-like scene: four hovering vehicles, each casting four thruster
// rays and pushing at them, over a rolling ground mesh of about 10k triangles.
#include <benchmark/benchmark.h>

#include <cmath>

#include "physics_scene.hpp"

namespace ardun::testing {
namespace {

// Builds a square grid centred on the origin with side 2 * half: (cells + 1)² vertices and two
// triangles per cell, with the height a product of sine and cosine that stays within ±0.5.
SceneObject& rollingGround(PhysicsScene& s, int cells, float half) {
    SceneObject& o = s.object("Ground");
    std::vector<Vec3> v;
    std::vector<int> idx;
    float step = 2 * half / cells;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = -half + i * step, z = -half + j * step;
            v.push_back({x, 0.5f * std::sin(x * 0.2f) * std::cos(z * 0.15f), z});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // a and b are neighbours along x, c and d the same pair one row further along z; in
            // the first cell of a 71-cell grid they are 0, 1, 72 and 73. Both triangles run in the
            // same winding, with a, c, b giving a normal that points up by the right-hand rule.
            int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    o.addComponent<MeshCollider>().setTriangles(std::move(v), std::move(idx));
    return s.live(o);
}

// A box body held up by four thrusters at its corners, driven forward and kept upright.
struct Hover : Component {
    Rigidbody* rb = nullptr;
    std::vector<Transform*> thrusters;
    PhysicsWorld* world = nullptr;
    Vec3 start;
    long hits = 0, rays = 0;
    void FixedUpdate() override {
        // Back to the start line before leaving the ground.
        if (std::fabs(transform().position().z) > 120 || transform().position().y < -5) {
            // Clearing both velocities with the pose lets the car start over from rest, so the run
            // can go on for any number of steps.
            transform().setPosition(start);
            transform().setRotation(Quat{});
            rb->setVelocity({});
            rb->setAngularVelocity({});
        }
        // The push stops at a speed of 20, which keeps the load per step even.
        if (rb->velocity().length() < 20) rb->addRelativeForce({0, 0, 400});
        // The cross product is zero when the car is upright and grows with the sine of its tilt,
        // along the axis that turns it back up.
        rb->addTorque(cross(transform().up(), Vec3::up()) * 3000);  // keep upright
        for (Transform* t : thrusters) {
            RaycastHit hit;
            Vec3 p = t->position();
            ++rays;
            // The thrusters sit inside the car's own box, so a hit on the car itself must not
            // count as ground.
            if (world->raycast(p, t->forward(), 3, hit) && hit.object->root() != &gameObject()) {
                ++hits;
                // The push fades linearly with distance: 900 at the thruster, 450 at 1.5 and
                // nothing at 3. It acts against the ray, so upwards for a level car.
                float k = 1 - hit.distance / 3;
                rb->addForceAtPosition(t->forward() * (-k * 900), p);
            }
        }
    }
};

void BM_FixedStepFourVehicles(benchmark::State& state) {
    PhysicsScene s;
    SceneObject& ground = rollingGround(s, 71, 150);  // 71 x 71 x 2 = 10082 triangles
    std::vector<Hover*> cars;
    for (int n = 0; n < 4; ++n) {
        // The cars start side by side at x = -20, -8, 4 and 16. From z = -100 they drive towards
        // +z and are put back past 120, before the ground ends at 150.
        SceneObject& car = s.object("Car" + std::to_string(n), {-20.0f + n * 12, 2, -100});
        auto& rb = car.addComponent<Rigidbody>();
        rb.mass = 100;
        rb.angularDrag = 2;
        car.addComponent<BoxCollider>().size = {2, 0.8f, 4};
        auto& hover = car.addComponent<Hover>();
        hover.rb = &rb;
        hover.world = &s.world();
        hover.start = car.transform().position();
        cars.push_back(&hover);
        for (int c = 0; c < 4; ++c) {
            SceneObject& t =
                s.object("Thruster", {c & 1 ? 0.9f : -0.9f, -0.3f, c & 2 ? 1.8f : -1.8f}, &car);
            // Bit 0 of c picks the side and bit 1 the end, so c = 1 gives (0.9, -0.3, -1.8).
            t.transform().setLocalPosition({c & 1 ? 0.9f : -0.9f, -0.3f, c & 2 ? 1.8f : -1.8f});
            t.transform().setLocalRotation(Quat::euler(90, 0, 0));  // forward points down
            hover.thrusters.push_back(&t.transform());
        }
        // Comes after the body, collider and thrusters are in place, because FixedUpdate uses rb
        // and world without checking them.
        s.live(car);
    }
    s.step(50);  // settle onto the thrusters
    for (auto _ : state) s.step();
    state.counters["triangles"] =
        static_cast<double>(ground.getComponent<MeshCollider>()->indices().size() / 3);
    // The counts also include the 50 settling steps.
    long hits = 0, rays = 0;
    for (Hover* h : cars) hits += h->hits, rays += h->rays;
    state.counters["ray_hit_share"] = rays ? static_cast<double>(hits) / rays : 0;
    state.SetLabel("one frame = one fixed step");
}
BENCHMARK(BM_FixedStepFourVehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ardun::testing
