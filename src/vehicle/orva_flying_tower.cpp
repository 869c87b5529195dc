/*
 * Yaws its object by rotatespeed times the frame time, so at 0.2 a full turn takes 1800 seconds.
 */
#include "vehicle/orva_flying_tower.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void OrvaFlyingTower::describe(TypeBuilder<OrvaFlyingTower>& t) {
    t.field("rotatespeed", &OrvaFlyingTower::rotatespeed);
}

void OrvaFlyingTower::Update() {
    transform().rotate({0, rotatespeed * Runtime::get().time().deltaTime, 0});
}

}  // namespace ardun
