// ardun-trackgen FILE: builds a track description and prints what it yields, or its errors.
#include <fmt/format.h>

#include <cstdio>

#include "track/track_generator.hpp"

// Loads the description, builds the track from it and prints a summary to stdout. The exit code is
// 0 for success or --help, 1 when no track came out, and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    using namespace ardun::trackgen;
    // The count is tested first, so argv[1] is read only when it exists. Inside the block argc ==
    // 2 can only mean --help, which is why it selects stdout and exit code 0.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fputs("usage: ardun-trackgen FILE.track.json\n", argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    const std::string path = argv[1];
    ParseResult parsed = loadTrackFile(path);
    std::vector<std::string> errors = parsed.errors;
    std::optional<TrackBuild> track;
    // A description with errors is never built: the track stays empty and the loader's errors are
    // printed below.
    if (errors.empty()) {
        BuildResult built = buildTrack(parsed.description);
        // Build errors get the path put in front here, while the loader's messages are printed as
        // they came.
        for (const auto& e : built.errors) errors.push_back(path + ": " + e);
        track = std::move(built.track);
    }
    if (!track) {
        for (const auto& e : errors) fmt::print(stderr, "{}\n", e);
        return 1;
    }
    const TrackBuild& t = *track;
    // The hash is padded to 16 hex digits, so 255 would appear as 00000000000000ff.
    fmt::print("track \"{}\" ({:016x})\n", t.name, t.hash);
    fmt::print("  control points   {}\n", parsed.description.points.size());
    fmt::print("  length           {:.1f} m in {} stations\n", t.length, t.stations.size());
    fmt::print("  ground           {} vertices, {} triangles\n", t.ground.positions.size(),
               t.ground.triangleCount());
    fmt::print("  walls            {} + {} triangles\n", t.leftWall.triangleCount(),
               t.rightWall.triangleCount());
    if (t.leftFence.triangleCount() > 0)
        fmt::print("  fences           {} + {} triangles\n", t.leftFence.triangleCount(),
                   t.rightFence.triangleCount());
    fmt::print("  waypoints        {}\n", t.waypoints.size());
    fmt::print("  AI waypoints     {}\n", t.aiWaypoints.size());
    fmt::print("  wrong-way        {} points, {} triggers\n", t.wrongWayPoints.size(),
               t.wrongWayTriggers.size());
    fmt::print("  brake zones      {}\n", t.brakeZones.size());
    for (const auto& b : t.brakeZones) {
        // A zone stores a centre point, which is turned into a distance in metres for the listing.
        fmt::print("    {} at {:.0f} m\n", b.name, t.nearestDistance(b.center));
    }
    fmt::print("  finish triggers  {}\n", t.finishTriggers.size());
    for (const auto& f : t.finishTriggers) {
        fmt::print("    {} at {:.0f} m\n", f.name, t.nearestDistance(f.center));
    }
    fmt::print("  pickups          {}\n", t.pickups.size());
    fmt::print("  obstacles        {}\n", t.obstacles.size());
    fmt::print("  start grid       {} slots\n", t.grid.size());
    return 0;
}
