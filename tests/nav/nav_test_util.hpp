// Shared pieces of the navigation tests: the ring track mesh and log capture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/core/log.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "ring_track.hpp"

namespace ardun::test {

inline const RingTrack& ringTrack() {
    static const RingTrack track = RingTrack{}.build();
    return track;
}

// One uncached bake of the ring shared by every test that only queries it.
inline std::shared_ptr<NavMesh> ringMesh() {
    static const std::shared_ptr<NavMesh> mesh =
        NavMesh::build(ringTrack().vertices, ringTrack().triangles, NavMeshSettings{}, "");
    return mesh;
}

// Captures log lines for the lifetime of the object.
class LogCapture {
  public:
    LogCapture() {
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    ~LogCapture() {
        debuglog::clear();
        debuglog::setCapture(false, true);
    }
    int count(const std::string& needle) const {
        const auto& lines = debuglog::lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(needle) != std::string::npos;
        }));
    }
    std::string all() const {
        std::string s;
        for (const auto& l : debuglog::lines()) s += l + "\n";
        return s;
    }
};

// Horizontal distance from the ring's centre.
inline float ringRadiusAt(Vec3 p) { return std::sqrt(p.x * p.x + p.z * p.z); }

}  // namespace ardun::test
