// The physics world's speed switches, given to it when it is made. Each one is a faster way
// to the answers the plain way gives (PhysicsTuning::plain()), to the bit; tests hold the two
// side by side. The ray grid alone answers closer than its plain way: Bullet's ray test meets
// a box a centimetre or so off, where the grid's box test is exact.
#pragma once

namespace ardun {

struct PhysicsTuning {
    // For workerThreads: every thread of the process's worker pool, which is ARDUN_THREADS
    // threads when that is set, else one fewer than the cores the game may use, at most 3.
    static constexpr int kPoolThreads = -1;

    // Bullet's island pass goes over the bodies alone while no objects come or go, not over
    // every collision object each step.
    bool bodyIslandPass = true;
    // A craft's pair with a static mesh that has nothing near the craft skips its narrow
    // phase, which would find nothing and change nothing.
    bool idleMeshPairs = true;
    // Rays meet the static boxes and meshes through columns on the ground plane, and every
    // box through an exact test of our own; off, each ray goes through Bullet's ray test.
    bool rayGrid = true;
    // As a step ends, the coming step's collision detection and the rays planned for its
    // fixed update are set out for the worker threads, beside the game's own work; off, the
    // detection runs in the step and each ray when it is asked for.
    bool stepAhead = true;
    // How many worker threads the world shares its work with (0: none).
    int workerThreads = kPoolThreads;

    bool operator==(const PhysicsTuning&) const = default;

    // Every switch off: Bullet's own way, on the game thread alone.
    static PhysicsTuning plain() { return {false, false, false, false, 0}; }
};

}  // namespace ardun
