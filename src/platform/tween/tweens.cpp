/*
 * Keeps the pending and running tweens in one vector and steps them once a frame. A request goes
 * through add, which first drops any tween of the same property; advance then waits out the delay,
 * calls begin to capture the start value, and apply to write the value for the current progress.
 * Completion callbacks are collected during the walk and run after it, since a callback that adds
 * a tween would change the vector being walked.
 */
#include "platform/tween/tweens.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui.hpp"

namespace ardun {

namespace {

// -1 means no runtime is current; advance then skips its created-this-frame test, so a tween steps
// on the very next call.
long frameNow() {
    Runtime* rt = Runtime::current();
    return rt ? rt->time().frameCount : -1;
}

float& coordinate(Vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }

Vec3 position(SceneObject& o, TweenSpace s) {
    return s == TweenSpace::World ? o.transform().position() : o.transform().localPosition();
}

// A shake that decays to nothing: 0 at both ends, largest early on.
float punch(float t) {
    // The formula alone would not end at rest: at t = 1 it still gives about 0.001 * 0.87. The
    // strongest swing comes near t = 0.075, at about 0.59.
    if (t <= 0 || t >= 1) return 0;
    constexpr float period = 0.3f;
    return std::exp2(-10 * t) * std::sin(t * 2 * kPi / period);
}

}  // namespace

TweenId Tweens::add(Tween t, const TweenOptions& options) {
    // The newest request for the same property wins.
    for (auto it = tweens_.begin(); it != tweens_.end();) {
        // Only slides compare the axis, so X and Y slides of one object run side by side; the
        // space is not compared, so a local slide replaces a world one on the same axis.
        bool same = it->object == t.object && it->kind == t.kind &&
                    (t.kind != Kind::Slide || it->axis == t.axis);
        if (!same) {
            ++it;
            continue;
        }
        // A punch under way holds the object off its resting scale. Taking over the old base, and
        // putting it back at once, keeps repeated punches from building up and leaves the object
        // at rest during a delay.
        if (t.kind == Kind::Punch && it->started) {
            t.baseScale = it->baseScale;
            t.inheritedBase = true;
            if (SceneObject* o = it->object.get()) o->transform().setLocalScale(it->baseScale);
        }
        it = tweens_.erase(it);
    }
    t.id = nextId_++;
    t.delay = std::max(0.0f, options.delay);
    t.unscaled = options.unscaledTime;
    t.onComplete = options.onComplete;
    t.createdFrame = frameNow();
    tweens_.push_back(std::move(t));
    return tweens_.back().id;
}

TweenId Tweens::slide(SceneObject& object, Axis axis, float to, float duration, Ease curve,
                      TweenSpace space, const TweenOptions& options) {
    Tween t;
    t.object.reset(&object);
    t.kind = Kind::Slide;
    t.axis = axis;
    t.space = space;
    t.curve = curve;
    t.to = to;
    t.duration = duration;
    return add(std::move(t), options);
}

TweenId Tweens::fade(SceneObject& object, float to, float duration, Ease curve,
                     const TweenOptions& options) {
    Tween t;
    t.object.reset(&object);
    t.kind = Kind::Fade;
    t.curve = curve;
    t.to = to;
    t.duration = duration;
    return add(std::move(t), options);
}

TweenId Tweens::punchScale(SceneObject& object, Vec3 amount, float duration,
                           const TweenOptions& options) {
    Tween t;
    t.object.reset(&object);
    t.kind = Kind::Punch;
    t.amount = amount;
    t.duration = duration;
    return add(std::move(t), options);
}

void Tweens::cancel(TweenId id) {
    std::erase_if(tweens_, [id](const Tween& t) { return t.id == id; });
}

void Tweens::cancelAll(SceneObject& object) {
    std::erase_if(tweens_, [&](const Tween& t) { return t.object.ptrUnchecked() == &object; });
}

bool Tweens::isRunning(TweenId id) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [id](const Tween& t) { return t.id == id; });
}

void Tweens::begin(Tween& t) {
    t.started = true;
    SceneObject& o = *t.object;
    switch (t.kind) {
        case Kind::Slide: {
            Vec3 p = position(o, t.space);
            // Read when the delay is over, not when the slide was requested, so it starts from
            // where the object is by then.
            t.from = coordinate(p, t.axis);
            break;
        }
        case Kind::Fade:
            t.from = ui::uiOpacity(o).value_or(1.0f);
            break;
        case Kind::Punch:
            if (!t.inheritedBase) t.baseScale = o.transform().localScale();
            break;
    }
}

void Tweens::apply(Tween& t, float progress) {
    SceneObject& o = *t.object;
    // The last step lands exactly on the target, whatever the curve's rounding.
    float value = progress >= 1 ? t.to : lerpUnclamped(t.from, t.to, ease(t.curve, progress));
    switch (t.kind) {
        case Kind::Slide: {
            // Read afresh each step, so that only this axis changes and slides on the other axes
            // keep their progress.
            Vec3 p = position(o, t.space);
            coordinate(p, t.axis) = value;
            if (t.space == TweenSpace::World)
                o.transform().setPosition(p);
            else
                o.transform().setLocalPosition(p);
            break;
        }
        case Kind::Fade:
            ui::setUiOpacity(o, value);
            break;
        case Kind::Punch:
            // punch is 0 at progress 1, so the last step leaves exactly baseScale.
            o.transform().setLocalScale(t.baseScale + t.amount * punch(progress));
            break;
    }
}

void Tweens::advance(float gameDt, float unscaledDt) {
    long frame = frameNow();
    std::vector<std::function<void()>> finished;
    for (auto it = tweens_.begin(); it != tweens_.end();) {
        Tween& t = *it;
        if (!t.object) {
            it = tweens_.erase(it);
            continue;
        }
        if (frame >= 0 && t.createdFrame == frame) {
            ++it;
            continue;
        }
        float dt = t.unscaled ? unscaledDt : gameDt;
        if (t.delay > 0) {
            t.delay -= dt;
            if (t.delay > 0) {
                ++it;
                continue;
            }
            // Time past the delay counts as movement: with 0.1 s left and a 0.25 s step, delay
            // becomes -0.15 and the tween moves on by 0.15 s.
            dt = -t.delay;
            t.delay = 0;
        }
        if (!t.started) begin(t);
        t.elapsed += dt;
        // A zero or negative duration finishes on its first step.
        float progress = t.duration > 0 ? std::min(1.0f, t.elapsed / t.duration) : 1.0f;
        apply(t, progress);
        if (progress >= 1) {
            if (t.onComplete) finished.push_back(std::move(t.onComplete));
            it = tweens_.erase(it);
        } else {
            ++it;
        }
    }
    // Callbacks last: they may start new tweens.
    for (auto& f : finished) f();
}

void Tweens::frameUpdate(float dt) {
    Runtime* rt = Runtime::current();
    advance(dt, rt ? rt->time().unscaledDeltaTime : dt);
}

void Tweens::objectDestroyed(SceneObject& object) { cancelAll(object); }

Tweens& tweensOf(SceneObject& object) { return object.scene()->service<Tweens>(); }

}  // namespace ardun
