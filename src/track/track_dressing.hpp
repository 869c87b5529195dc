// What makes a built track look like a race track rather than a grey ribbon: the road's own
// texture (grain, edge lines, centre dashes), kerbs on the inside of bends, the chequered
// start/finish line with its arch, and markers along the walls at even spacing, which the eye
// counts off at speed. Pure meshes and pixels from a track build; the track component places
// them in the scene.
#pragma once

#include <cstdint>

#include "platform/core/colour.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/texture.hpp"

namespace ardun::trackgen {
struct TrackBuild;
}

namespace ardun::dressing {

// One texture repeat of the road: u runs across the road (0 left edge, 1 right edge), v along
// it, one repeat per `kRoadTileMetres` (the road mesh's own v scale).
inline constexpr float kRoadTileMetres = 10;

struct RoadLook {
    Colour surface{0.78f, 0.46f, 0.25f};
    Colour lines{0.95f, 0.93f, 0.88f};
    bool markings = true;  // edge lines and centre dashes
    std::uint32_t seed = 1;
};
// The road surface's texture: the surface colour with a fine grain, and the markings.
Texture roadTexture(const RoadLook& look);

// Red-and-white kerb blocks on the inside edge of every bend tighter than `minRadius` metres,
// a little above the road.
Mesh kerbs(const trackgen::TrackBuild& track, Colour colour, float minRadius = 130);

// A chequered band across the road on the start/finish line.
Mesh startLine(const trackgen::TrackBuild& track);

// The arch over the start/finish line: `posts` (lit) and `glow` (the banner's bright face).
struct Arch {
    Mesh posts;
    Mesh glow;
};
Arch finishArch(const trackgen::TrackBuild& track, float wallHeight, Colour postColour,
                Colour glowColour);

// Markers every `spacing` metres along both walls: a bright band on the wall's face and a lamp
// on a post above its top. `bands` and `lamps` glow; `poles` are lit.
struct Roadside {
    Mesh poles;
    Mesh bands;
    Mesh lamps;
};
Roadside roadside(const trackgen::TrackBuild& track, float wallHeight, float spacing,
                  Colour poleColour, Colour glowColour);

}  // namespace ardun::dressing
