// Builds a planet's backdrop for a flat (orthographic) view looking along +z: ground, the
// rocks or towers standing on it, a far ridge, the body in the sky and the stars, laid out
// for a view about 16 × 10 units around `centre` (wider screens see a little more).
#pragma once

#include "menus/planets.hpp"
#include "platform/core/object.hpp"

namespace ardun {

// Children of `parent`, not yet alive (call it while the scene is being built), spanning
// `halfWidth` either side of the centre: a page of the level selection's 11, so neighbouring
// planets meet edge to edge, or more for a screen that shows one planet only.
void buildPlanetScenery(SceneObject& parent, const Planet& planet, Vec3 centre, float halfWidth);

}  // namespace ardun
