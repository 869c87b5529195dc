/*
 * Keeps one agent's place on a navigation mesh and steers it to a destination along a Detour path
 * corridor. anchor() finds the polygon under the agent, plan() fills the corridor from there, and
 * updateCorners() picks the point that desiredVelocity() heads for. Planning needs a mesh and a
 * position that was found on it. The wanted destination is remembered, so setMesh() and
 * setPosition() can plan again when either changes.
 */
#include "platform/nav/nav_agent_path.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/nav/nav_detour.hpp"

namespace ardun {
namespace {

// Bounds both the corridor and the path search. A longer route comes back cut short, so plan()
// reports it as unreachable.
constexpr int kMaxCorridorPolys = 1024;
constexpr int kMaxCorners = 3;
constexpr float kSameDestination = 1e-3f;
// Partial replans that straighten a corridor grown by detours, every this many moves.
constexpr int kTopologyInterval = 16;

// Relies on x, y and z being three consecutive floats.
const float* f3(const Vec3& v) { return &v.x; }
Vec3 v3(const float* f) { return {f[0], f[1], f[2]}; }

}  // namespace

// The corners found last and the corridor they were found on. A corner search depends only on
// the corridor's position, target and polygons, and between physics steps (or at rest) the
// corridor often comes back unchanged, so the search is kept and reused.
struct NavAgentPath::CornerCache {
    bool valid = false;
    float pos[3]{};
    float target[3]{};
    std::vector<dtPolyRef> path;
    float verts[3 * kMaxCorners]{};
    unsigned char flags[kMaxCorners]{};
    int count = 0;

    // Bit for bit: the same floats give the same search, while 0 and -0 need not.
    static bool sameBits(const float (&a)[3], const float* b) {
        for (int i = 0; i < 3; ++i)
            if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
                return false;
        return true;
    }
    // The polygon counts are compared before memcmp, which would otherwise read past the shorter
    // path.
    bool matches(const dtPathCorridor& c) const {
        const int n = c.getPathCount();
        return valid && sameBits(pos, c.getPos()) && sameBits(target, c.getTarget()) &&
               static_cast<int>(path.size()) == n &&
               std::memcmp(path.data(), c.getPath(), n * sizeof(dtPolyRef)) == 0;
    }
};

NavAgentPath::NavAgentPath()
    : corridor_(std::make_unique<dtPathCorridor>()), corners_(std::make_unique<CornerCache>()) {
    // Allocates the polygon buffer; it must run before any reset() or setCorridor().
    corridor_->init(kMaxCorridorPolys);
}
// Defined here because unique_ptr needs the complete CornerCache. A moved-from agent has no
// corridor left and may only be destroyed or assigned to.
NavAgentPath::~NavAgentPath() = default;
NavAgentPath::NavAgentPath(NavAgentPath&&) noexcept = default;
NavAgentPath& NavAgentPath::operator=(NavAgentPath&&) noexcept = default;

void NavAgentPath::setMesh(std::shared_ptr<NavMesh> mesh) {
    mesh_ = std::move(mesh);
    // Polygon refs mean something only within their own mesh; equal values from a new mesh must
    // not match the old corners.
    corners_->valid = false;
    hasPath_ = onMesh_ = false;
    corridor_->reset(0, f3(input_));
    position_ = input_;
    if (!mesh_ || !hasInput_) return;
    // plan() starts from the polygon that anchor() finds, so the order matters.
    anchor(input_);
    if (wantsDestination_) plan();
}

void NavAgentPath::anchor(Vec3 position) {
    hasPath_ = false;
    Vec3 nearest = position;
    const dtPolyRef ref = nav_detour::nearestPoly(*mesh_->detourQuery(), *mesh_->detourFilter(),
                                                  position, searchExtent, &nearest);
    onMesh_ = ref != 0;
    corridor_->reset(ref, f3(nearest));
    position_ = nearest;
    steer_ = position_;
}

void NavAgentPath::setPosition(Vec3 position) {
    // Measured from the last position given, not from the one on the mesh. The first position
    // counts as a jump.
    const bool jumped = !hasInput_ || distance(position, input_) > jumpDistance;
    input_ = position;
    hasInput_ = true;
    if (!mesh_) {
        position_ = position;
        return;
    }
    // An agent off the mesh is looked up again on every call, so it picks up its destination once
    // it lands.
    if (jumped || !onMesh_) {
        anchor(position);
        if (wantsDestination_) plan();
        return;
    }
    dtNavMeshQuery* query = mesh_->detourQuery();
    const dtQueryFilter* filter = mesh_->detourFilter();
    corridor_->movePosition(f3(position), query, filter);
    position_ = v3(corridor_->getPos());
    // The surface walk stops at the mesh border and cannot follow a fall or a flight over a
    // gap. When the object ends up clearly elsewhere, look it up afresh.
    const Vec3 off = position - position_;
    if (std::abs(off.x) > searchExtent.x || std::abs(off.z) > searchExtent.z ||
        std::abs(off.y) > searchExtent.y) {
        anchor(position);
        if (wantsDestination_) plan();
        return;
    }
    if (!hasPath_) return;
    // plan() zeroes the counter, so the 16th move after it is the first to replan.
    if (++stepsSinceOptimize_ >= kTopologyInterval) {
        stepsSinceOptimize_ = 0;
        corridor_->optimizePathTopology(query, filter);
    }
    updateCorners();
}

bool NavAgentPath::setDestination(Vec3 destination) {
    const bool same = wantsDestination_ && distance(destination, destination_) < kSameDestination;
    // Returns before destination_ is overwritten, so small drifts add up: two steps of 0.0006 the
    // same way make 0.0012, above 0.001, and the second one replans.
    if (same && hasPath_) return true;
    if (!same) loggedFailure_ = false;
    destination_ = destination;
    // Stored even when planning fails below, so that a later mesh or position can still use it.
    wantsDestination_ = true;
    if (!mesh_) {
        if (!loggedFailure_) logLine("navmesh agent: no navigation mesh to plan on");
        loggedFailure_ = true;
        return false;
    }
    return plan();
}

void NavAgentPath::resetPath() {
    wantsDestination_ = hasPath_ = false;
    loggedFailure_ = false;
    // Shrinks the corridor to the polygon underfoot; the agent stays anchored and can plan again.
    if (onMesh_) corridor_->reset(corridor_->getFirstPoly(), f3(position_));
    steer_ = position_;
}

bool NavAgentPath::plan() {
    // Cleared first, so every failing return leaves no path and a desired velocity of zero.
    hasPath_ = false;
    steer_ = position_;
    // Logs once per destination; callers may retry every step without filling the log.
    auto fail = [&](const std::string& why) {
        if (!loggedFailure_) {
            logLine(fmt::format("navmesh agent: no path to ({:.1f}, {:.1f}, {:.1f}): {}",
                                destination_.x, destination_.y, destination_.z, why));
        }
        loggedFailure_ = true;
        return false;
    };
    if (!onMesh_) {
        return fail(fmt::format("the agent at ({:.1f}, {:.1f}, {:.1f}) is off the mesh", input_.x,
                                input_.y, input_.z));
    }
    dtNavMeshQuery* query = mesh_->detourQuery();
    const dtQueryFilter* filter = mesh_->detourFilter();
    Vec3 end;
    const dtPolyRef endRef =
        nav_detour::nearestPoly(*query, *filter, destination_, searchExtent, &end);
    if (!endRef) return fail("the destination is off the mesh");

    std::vector<dtPolyRef> path(kMaxCorridorPolys);
    int count = 0;
    const dtStatus status =
        query->findPath(corridor_->getFirstPoly(), endRef, f3(position_), f3(end), filter,
                        path.data(), &count, kMaxCorridorPolys);
    if (dtStatusFailed(status) || count == 0) return fail("path search failed");
    // Detour also reports success for a partial path that ends at the nearest polygon it could
    // reach. Such a path is refused, not followed.
    if (path[count - 1] != endRef) return fail("the destination cannot be reached");

    corridor_->setCorridor(f3(end), path.data(), count);
    hasPath_ = true;
    loggedFailure_ = false;
    stepsSinceOptimize_ = 0;
    updateCorners();
    return true;
}

// The result refers to the shared cache, and the next search overwrites it.
const NavAgentPath::CornerCache& NavAgentPath::findCorners() {
    CornerCache& c = *corners_;
    if (c.matches(*corridor_)) return c;
    dtPolyRef polys[kMaxCorners];
    c.count = corridor_->findCorners(c.verts, c.flags, polys, kMaxCorners, mesh_->detourQuery(),
                                     mesh_->detourFilter());
    std::memcpy(c.pos, corridor_->getPos(), sizeof c.pos);
    std::memcpy(c.target, corridor_->getTarget(), sizeof c.target);
    c.path.assign(corridor_->getPath(), corridor_->getPath() + corridor_->getPathCount());
    c.valid = true;
    return c;
}

void NavAgentPath::updateCorners() {
    const CornerCache* corners = &findCorners();
    // Cut the corner toward the one after it when it is in plain sight.
    if (corners->count > 1) {
        // Each corner takes three floats, so index 3 is the second corner. It is copied, because
        // the cache may be refilled below.
        const Vec3 next = v3(&corners->verts[3]);
        // A radius of 0.5 gives a range of 15; a radius of 0.2 gives 6, raised to 10.
        const float range = std::max(10.0f, 30.0f * mesh_->settings().agentRadius);
        corridor_->optimizePathVisibility(f3(next), range, mesh_->detourQuery(),
                                          mesh_->detourFilter());
        // The shortcut may have changed the corridor; if it did not, the cache answers without a
        // search.
        corners = &findCorners();
    }
    // No corner is left when the agent stands at its target; steering at its own position gives
    // zero velocity.
    if (corners->count == 0) {
        steer_ = position_;
        steerIsEnd_ = true;
        return;
    }
    steer_ = v3(corners->verts);
    // Set only when the next corner is the end of the path, so the agent does not brake at turns.
    steerIsEnd_ = (corners->flags[0] & DT_STRAIGHTPATH_END) != 0;
}

Vec3 NavAgentPath::desiredVelocity(float maxSpeed) const {
    if (!hasPath_) return {};
    const Vec3 dir = steer_ - position_;
    const float len = dir.length();
    // Also guards the division by len below.
    if (len < 1e-4f || maxSpeed <= 0) return {};
    float s = maxSpeed;
    if (steerIsEnd_ && slowDownDistance > 0 && len < slowDownDistance) {
        // With slowDownDistance 2, maxSpeed 4 and 0.5 to go, the speed is 4 * 0.5 / 2 = 1.
        s *= len / slowDownDistance;
    }
    return dir * (s / len);
}

float NavAgentPath::remainingDistance() const {
    if (!hasPath_) return 0;
    const int count = corridor_->getPathCount();
    // Room for both ends plus one corner per polygon: 4 polygons give 6 corners, or 18 floats.
    std::vector<float> corners(3 * size_t(count + 2));
    int n = 0;
    // Searches the whole corridor on each call, since the cached corners cover only the next
    // three.
    mesh_->detourQuery()->findStraightPath(corridor_->getPos(), corridor_->getTarget(),
                                           corridor_->getPath(), count, corners.data(), nullptr,
                                           nullptr, &n, count + 2);
    float total = 0;
    Vec3 prev = position_;
    for (int i = 0; i < n; ++i) {
        const Vec3 c = v3(&corners[3 * size_t(i)]);
        total += distance(prev, c);
        prev = c;
    }
    return total;
}

}  // namespace ardun
