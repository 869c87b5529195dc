#include "menus/turntable.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void Turntable::Update() {
    // About the parent's vertical, whatever the object's own tilt.
    Transform& t = transform();
    float step = degreesPerSecond * Runtime::get().time().deltaTime;
    t.setLocalRotation(Quat::euler(0, step, 0) * t.localRotation());
}

void Turntable::describe(TypeBuilder<Turntable>& t) {
    t.field("degreesPerSecond", &Turntable::degreesPerSecond);
}

}  // namespace ardun
