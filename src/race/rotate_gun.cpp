/*
 * Turns a gun about its vertical axis, by itself or by dragging. A press stores its start point,
 * and while it is held DiffValue eases towards the pointer's offset from there and sets the
 * turning speed.
 */
#include "race/rotate_gun.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"

namespace ardun {

namespace {

// The input reports window coordinates from the top-left; the drag works from the bottom.
Vec3 pointerFromBottom(const Input& in) {
    Vec2 p = in.pointerPosition();
    return {p.x, in.windowSize().y - p.y, 0};
}

}  // namespace

Vec3 RotateGun::ConvertToViewport(Vec3 MousePos) const {
    Vec2 screen = Input::current().windowSize();
    // An empty window would otherwise mean dividing by zero.
    if (screen.x <= 0 || screen.y <= 0) return {0, 0, 0};
    return {MousePos.x / screen.x, MousePos.y / screen.y, 0};
}

void RotateGun::turn(float degrees) {
    if (auto* gun = RotatingGun.get()) gun->transform().rotate({0, degrees, 0});
}

void RotateGun::Update() {
    const Input& in = Input::current();
    float dt = Runtime::get().time().deltaTime;
    Vec3 pointer = pointerFromBottom(in);
    // Presses in the bottom sixth start no drag: in a window 720 high, y must exceed 120.
    if (in.pointerDown() && pointer.y > in.windowSize().y / 6) {
        IniialValue = ConvertToViewport(pointer);
        Scroller = true;
    }
    bool released = in.pointerUp();
    if (released) Scroller = false;
    if (!released && Scroller) {
        Vec3 target = ConvertToViewport(pointer) - IniialValue;
        // At a dt of 0.02 this closes 7 percent of the gap.
        DiffValue = lerp(DiffValue, target, dt * 3.5f);
        turn(DiffValue.x * dt * -600.0f);
        return;
    }
    turn(dt * 10.0f);
    // DiffValue keeps its last value after release, so the spin goes on: 0.1 gives -60 degrees a
    // second, or -50 with the idle turn.
    turn(DiffValue.x * dt * -600.0f);
}

void RotateGun::describe(TypeBuilder<RotateGun>& t) {
    t.field("RotatingGun", &RotateGun::RotatingGun)
        .field("IniialValue", &RotateGun::IniialValue)
        .field("DiffValue", &RotateGun::DiffValue)
        .field("Scroller", &RotateGun::Scroller);
}

}  // namespace ardun
