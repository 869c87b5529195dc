// Tweens: slide one coordinate of an object's position, fade a UI graphic's opacity, or
// punch its scale, over a duration with an easing curve. A Tweens scene service steps them
// after LateUpdate each frame; a tween started during a frame counts from the next one.
//
// Tweens run on game time by default, so a paused game pauses them; `unscaledTime` runs one
// on wall time instead. A new slide of the same object and axis replaces the running one
// (it starts from where the object is), as does a new fade or punch of the same object, so
// overlapping requests always end where the last one sends the object. A replaced or
// cancelled tween does not call its on-complete; a tween whose object is destroyed ends
// with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/tween/easing.hpp"

namespace ardun {

enum class Axis { X, Y, Z };
enum class TweenSpace { World, Local };
using TweenId = std::uint64_t;

struct TweenOptions {
    float delay = 0;            // seconds before it starts moving
    bool unscaledTime = false;  // wall time instead of game time
    std::function<void()> onComplete;
};

class Tweens : public SceneService {
  public:
    explicit Tweens(Scene&) {}

    TweenId slide(SceneObject& object, Axis axis, float to, float duration, Ease curve,
                  TweenSpace space = TweenSpace::World, const TweenOptions& options = {});
    // Opacity of the object's UI graphics (Image, Text, RawImage, GUIText).
    TweenId fade(SceneObject& object, float to, float duration, Ease curve,
                 const TweenOptions& options = {});
    // Scales up by `amount` (added to the scale) and shakes back to the starting scale.
    TweenId punchScale(SceneObject& object, Vec3 amount, float duration,
                       const TweenOptions& options = {});

    void cancel(TweenId id);
    void cancelAll(SceneObject& object);
    bool isRunning(TweenId id) const;
    size_t running() const { return tweens_.size(); }

    // Steps every tween by this much game and wall time (the frame loop does this).
    void advance(float gameDt, float unscaledDt);

    void frameUpdate(float dt) override;
    void objectDestroyed(SceneObject& object) override;

  private:
    enum class Kind { Slide, Fade, Punch };
    struct Tween {
        TweenId id = 0;
        Ref<SceneObject> object;
        Kind kind = Kind::Slide;
        Axis axis = Axis::X;
        TweenSpace space = TweenSpace::World;
        Ease curve = Ease::Linear;
        Vec3 amount;  // punch
        Vec3 baseScale;
        float from = 0, to = 0;
        float duration = 0, elapsed = 0, delay = 0;
        bool started = false, unscaled = false, inheritedBase = false;
        long createdFrame = -1;
        std::function<void()> onComplete;
    };
    TweenId add(Tween t, const TweenOptions& options);
    void begin(Tween& t);
    void apply(Tween& t, float progress);

    std::vector<Tween> tweens_;
    TweenId nextId_ = 1;
};

// The tween service of the object's scene.
Tweens& tweensOf(SceneObject& object);

}  // namespace ardun
