// The cost of one hard contact on the test drive's craft: the sister controller's collision
// handler denting every deformable mesh near the contact (sparkles and crash sound included),
// and one frame of repair flowing the dents back.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/harness.hpp"
#include "menus/test_drive.hpp"
#include "platform/core/collision.hpp"
#include "platform/core/runtime.hpp"
#include "platform/present/mesh_filter.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"

namespace ardun {
namespace {

struct Arena {
    std::unique_ptr<Harness> h;
    OrvaHovercraftController1* craft = nullptr;
    Collision hit;
};

Arena arena() {
    Arena a;
    TestDrive::VehicleOnShow = 1;
    a.h = std::make_unique<Harness>("TestDrive", ARDUN_BENCH_DATA);
    if (!a.h->ok()) return a;
    a.h->seconds(1);
    if (auto* td = a.h->runtime().scene().findObjectOfType<TestDrive>()) a.craft = td->craft();
    // A hard hit on the left flank of the hull.
    const Transform& hull = a.h->object("Vehicle1")->findChild("Body/Hull")->transform();
    a.hit.relativeVelocity = hull.right() * -20.0f;
    a.hit.contacts.push_back({hull.transformPoint({-1.3f, 0, 0}), hull.right()});
    return a;
}

void BM_DamagePerHardContact(benchmark::State& state) {
    Arena a = arena();
    if (!a.craft) {
        state.SkipWithError("no test drive craft");
        return;
    }
    for (auto _ : state) a.craft->OnCollisionEnter(a.hit);
    state.counters["meshes"] = double(a.craft->deformableMeshFilters.size());
}
BENCHMARK(BM_DamagePerHardContact)->Unit(benchmark::kMicrosecond);

void BM_RepairFrame(benchmark::State& state) {
    Arena a = arena();
    if (!a.craft) {
        state.SkipWithError("no test drive craft");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        a.craft->OnCollisionEnter(a.hit);
        a.craft->repairNow = true;
        state.ResumeTiming();
        a.craft->Repairing();
    }
}
BENCHMARK(BM_RepairFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ardun
