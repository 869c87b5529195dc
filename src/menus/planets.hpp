// The four planets of the career (scenes/planets.json): names, colours and the look of their
// ground and sky. Page p of the level selection (levels 4p-3 .. 4p) is planet p.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"

namespace ardun {

enum class PlanetFeature { Mesas, Crystals, Basalt, Towers };

struct Planet {
    std::string name;
    std::string subtitle;
    bool moon = false;  // a moon shows the world it circles in its sky
    PlanetFeature feature = PlanetFeature::Mesas;
    Colour sky, fog, ambient, sun, ground, wall, accent;
    float sunIntensity = 1;
    struct SkyBody {
        Colour colour;
        float radius = 2;
        Vec2 position;  // from a page's centre
        std::optional<Colour> ring;
        bool glows = false;  // a sun: unlit, with a halo
    } skyBody;
    int stars = 30;
    unsigned seed = 1;
};

inline constexpr int kPlanetCount = 4;
inline constexpr int kLevelsPerPlanet = 4;

// The planet (1..4) that level `level` races on; out-of-range levels get the nearest planet.
constexpr int planetOfLevel(int level) {
    const int p = (level - 1) / kLevelsPerPlanet + 1;
    return p < 1 ? 1 : (p > kPlanetCount ? kPlanetCount : p);
}

// Reads a planets file; empty with `error` set on any problem (naming file and entry).
std::vector<Planet> readPlanets(const std::string& path, std::string& error);
// The planets of a scenes folder, read once per folder; null with `error` on problems.
const std::vector<Planet>* planetsOf(const std::string& scenesDir, std::string& error);

}  // namespace ardun
