// Small Detour helpers shared by the mesh and the agents.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>

#include "platform/core/math.hpp"

namespace ardun::nav_detour {

// The polygon and point nearest to `p` inside the box p ± halfExtent. Detour picks among the
// polygons whose bounds touch the box, so its nearest point can lie outside the box; such a
// point is no hit.
inline dtPolyRef nearestPoly(const dtNavMeshQuery& query, const dtQueryFilter& filter, Vec3 p,
                             Vec3 halfExtent, Vec3* nearest) {
    dtPolyRef ref = 0;
    float out[3];
    if (dtStatusFailed(query.findNearestPoly(&p.x, &halfExtent.x, &filter, &ref, out)) || !ref) {
        return 0;
    }
    if (std::abs(out[0] - p.x) > halfExtent.x || std::abs(out[1] - p.y) > halfExtent.y ||
        std::abs(out[2] - p.z) > halfExtent.z) {
        return 0;
    }
    *nearest = {out[0], out[1], out[2]};
    return ref;
}

}  // namespace ardun::nav_detour
