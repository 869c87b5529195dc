// The sampled centreline shared by validation and the build (internal to the generator).
#pragma once

#include <vector>

#include "track/track_generator.hpp"

namespace ardun::trackgen::detail {

struct Centreline {
    std::vector<TrackFrame> stations;  // evenly spaced by arc length
    std::vector<int> nearestPoint;     // control point nearest each station along the spline
    std::vector<float> curvature;      // signed 1/m over the brake window; positive bends right
    float length = 0;
};

// Closed centripetal Catmull-Rom through the control points, sampled every ~sampleSpacing
// metres. Expects the point checks of validation to have passed.
Centreline sampleCentreline(const TrackDescription& description);

}  // namespace ardun::trackgen::detail
