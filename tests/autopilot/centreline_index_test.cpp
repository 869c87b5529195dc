// The autopilot's centreline index answers exactly as the track's own queries do: the craft it
// steers must drive the same line to the last bit.
#include "autopilot/centreline_index.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "trackgen/track.hpp"

namespace ardun::test {
namespace {

using trackgen::TrackBuild;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

const TrackBuild& desertMoon() {
    static const TrackBuild track = [] {
        auto parsed = trackgen::loadTrackFile(std::string(ARDUN_SOURCE_DIR) +
                                              "/scenes/tracks/desert_moon.track.json");
        EXPECT_TRUE(parsed.ok());
        auto built = trackgen::buildTrack(parsed.description);
        EXPECT_TRUE(built.ok());
        return *built.track;
    }();
    return track;
}

TEST(CentrelineIndex, NearestDistanceMatchesTheTrackBitForBit) {
    const TrackBuild& track = desertMoon();
    ASSERT_GT(track.stations.size(), 100u);
    CentrelineIndex index;
    index.build(track);
    ASSERT_TRUE(index.isFor(track));

    struct Offset {
        float lateral, height;
    };
    // On the road, at its edges, beyond the walls, in the air and far off in the desert.
    const Offset offsets[] = {{0, 1},   {-7.5f, 0.5f}, {7.9f, 2}, {-25, 0},
                              {30, 12}, {3, -4},       {400, 0},  {0, 300}};
    // The autopilot's window, a narrow one, one reaching round the lap, and the whole lap.
    const float windows[] = {60, 5, track.length * 0.49f, track.length};
    int checked = 0;
    for (float at = -13.0f; at < track.length + 40; at += 7.3f) {
        for (const Offset& o : offsets) {
            const Vec3 p = track.surfacePoint(at, o.lateral) + Vec3{0, o.height, 0};
            EXPECT_EQ(bits(index.nearestDistance(p)), bits(track.nearestDistance(p)))
                << "at " << at;
            for (float window : windows) {
                // Last frame's place a little behind, right there, and well off.
                for (float near : {at - 3.0f, at, at + 45.0f}) {
                    EXPECT_EQ(bits(index.nearestDistance(p, near, window)),
                              bits(track.nearestDistance(p, near, window)))
                        << "at " << at << " near " << near << " window " << window;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

TEST(CentrelineIndex, TangentMatchesTheTrackBitForBit) {
    const TrackBuild& track = desertMoon();
    CentrelineIndex index;
    index.build(track);
    for (float d = -2.0f * track.length; d < 3.0f * track.length; d += 0.77f) {
        const Vec3 mine = index.tangentAt(d), theirs = track.tangentAt(d);
        EXPECT_EQ(bits(mine.x), bits(theirs.x)) << d;
        EXPECT_EQ(bits(mine.y), bits(theirs.y)) << d;
        EXPECT_EQ(bits(mine.z), bits(theirs.z)) << d;
    }
}

TEST(CentrelineIndex, KnowsWhichTrackItWasBuiltFor) {
    const TrackBuild& track = desertMoon();
    CentrelineIndex index;
    EXPECT_FALSE(index.isFor(track));
    index.build(track);
    EXPECT_TRUE(index.isFor(track));
    TrackBuild copy = track;
    EXPECT_FALSE(index.isFor(copy));

    // A track without stations answers as the track does.
    const TrackBuild empty;
    index.build(empty);
    EXPECT_TRUE(index.isFor(empty));
    EXPECT_EQ(index.nearestDistance({1, 2, 3}), empty.nearestDistance({1, 2, 3}));
    EXPECT_EQ(index.nearestDistance({1, 2, 3}, 5, 60), empty.nearestDistance({1, 2, 3}, 5, 60));
    EXPECT_EQ(index.tangentAt(4), empty.tangentAt(4));
}

}  // namespace
}  // namespace ardun::test
