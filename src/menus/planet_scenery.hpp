// Builds a planet's backdrop for a flat (orthographic) view looking along +z: ground, the
// rocks or towers standing on it, a far ridge, the body in the sky and the stars, laid out
// for a view about 16 × 10 units around `centre` (wider screens see a little more).
#pragma once

#include "menus/planets.hpp"
#include "platform/core/object.hpp"

namespace ardun {

// Children of `parent`, not yet alive (call it while the scene is being built).
void buildPlanetScenery(SceneObject& parent, const Planet& planet, Vec3 centre);

}  // namespace ardun
