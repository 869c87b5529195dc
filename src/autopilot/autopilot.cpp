#include "autopilot/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "ai/ai_controller.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_events.hpp"
#include "state/keys.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_mobile_buttons.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"

namespace ardun {

namespace {

// Touch ids of the autopilot's fingers, clear of the ones a real screen reports.
constexpr std::int64_t kFirstTouchId = 9001;

}  // namespace

void Autopilot::release() {
    for (int i = 0; i < 4; ++i)
        if (touches_[i].down) {
            input_.touchEnd(kFirstTouchId + i, touches_[i].at);
            touches_[i].down = false;
        }
    if (!holding_) return;
    input_.clearAxisOverride("Vertical");
    input_.clearAxisOverride("Horizontal");
    holding_ = false;
}

void Autopilot::touchButtons(Scene& scene, float throttle, float steer) {
    auto* holder = scene.findObjectOfType<OrvaHovercraftMobileButtons>();
    if (!holder) return;
    const Ref<SceneObject>* buttons[4] = {&holder->accelerateButton, &holder->reverseButton,
                                          &holder->leftButton, &holder->rightButton};
    // A held button's value ramps up and a released one's down: each is held while it is
    // below the command wanted of it, so the commands follow the wanted ones.
    const float wanted[4] = {std::max(throttle, 0.0f), std::max(-throttle, 0.0f),
                             std::max(-steer, 0.0f), std::max(steer, 0.0f)};
    for (int i = 0; i < 4; ++i) {
        HeldTouch& t = touches_[i];
        SceneObject* object = buttons[i]->get();
        auto* button = object ? object->getComponent<OrvaHovercraftUIButton>() : nullptr;
        ui::UiNode node;
        const bool onScreen = button && object->activeInHierarchy() &&
                              ui::layoutOf(*object, ui::uiScreenSize(), node);
        const bool press = onScreen && wanted[i] > 0.05f && button->input < wanted[i];
        if (press == t.down) continue;
        if (press) {
            t.at = {node.rect.x + node.rect.width / 2, node.rect.y + node.rect.height / 2};
            input_.touchBegin(kFirstTouchId + i, t.at);
        } else {
            input_.touchEnd(kFirstTouchId + i, t.at);
        }
        t.down = press;
    }
}

void Autopilot::pressObjectiveClose(Scene& scene) {
    // Looked up once per scene (inactive ones too) and pressed while it shows; a scene without
    // one is searched again now and then, in case one is made later.
    if (!objectiveClose_ && (objectiveCloseScene_ != &scene || ++objectiveCloseWait_ >= 60)) {
        objectiveClose_.reset(scene.findIncludingInactive("ObjectiveClose"));
        objectiveCloseScene_ = &scene;
        objectiveCloseWait_ = 0;
    }
    SceneObject* button = objectiveClose_.get();
    if (button && button->activeInHierarchy() && !button->destroyPending())
        ui::pressButtonByName(scene, "ObjectiveClose");
}

void Autopilot::findTargets(Scene& scene, const TrackBuilder& builder) {
    targetsOf_ = &scene;
    pickups_.clear();
    boss_.reset();
    lastRam_ = -100;
    bossHealth_ = keys::HealthOfAi.get();
    if (SceneObject* list = builder.gameObject().findChild("Pickups"))
        for (SceneObject* p : list->children())
            if (p->tag == "Collectable" || p->tag == "AddTime") pickups_.push_back({p, {}, -1});
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>(true))
        if (c->gameObject().tag == "Enemy") boss_.reset(&c->gameObject());
}

float Autopilot::chase(const trackgen::TrackBuild& track, float d, float lateral, double now,
                       float& gap) {
    auto lateralOf = [&](Vec3 p, float at) {
        return dot(p - track.positionAt(at), track.rightAt(at));
    };
    // The boss: rammed from behind, from a little way back after each hit.
    waitForBoss_ = false;
    if (SceneObject* boss = boss_.get(); boss && keys::HealthOfAi.get() > 0) {
        if (keys::HealthOfAi.get() != bossHealth_) {
            bossHealth_ = keys::HealthOfAi.get();
            lastRam_ = now;
        }
        const Vec3 at = boss->transform().position();
        const float bd = track.nearestDistance(at);
        const float ahead = track.wrap(bd - d);
        const float bossLateral = lateralOf(at, bd);
        if (ahead < 250.0f && now - lastRam_ > 1.6) {
            gap = ahead;
            return bossLateral;
        }
        // Past it: step aside and let it by, to ram it again from behind.
        if (track.wrap(d - bd) < 150.0f) {
            waitForBoss_ = true;
            return bossLateral > 0 ? bossLateral - 6.0f : bossLateral + 6.0f;
        }
    }
    // The nearest pickup ahead that is still there.
    float best = 110.0f;
    for (Pickup& pickup : pickups_) {
        SceneObject* p = pickup.object.get();
        if (!p || !p->activeInHierarchy()) continue;
        const Vec3 at = p->transform().position();
        if (pickup.along < 0 || at.x != pickup.at.x || at.y != pickup.at.y || at.z != pickup.at.z) {
            pickup.at = at;
            pickup.along = track.nearestDistance(at);
        }
        const float pd = pickup.along;
        const float ahead = track.wrap(pd - d);
        if (ahead < best && ahead > 2.0f) {
            best = gap = ahead;
            lateral = lateralOf(at, pd);
        }
    }
    return lateral;
}

void Autopilot::sceneLoaded(Runtime&) {
    release();
    targetsOf_ = nullptr;
    stuckSince_ = reverseUntil_ = -1;
    lastDistance_ = -1;
    obstaclesOf_ = nullptr;
}

void Autopilot::endFrame(Runtime& rt) {
    if (!rt.hasScene()) return;
    Scene& scene = rt.scene();
    // The objective panel holds the race until its button is pressed.
    pressObjectiveClose(scene);
    OrvaHovercraftController* car = player_.find(scene);
    TrackBuilder* builder = TrackBuilder::inScene();
    const trackgen::TrackBuild* track = builder ? builder->track() : nullptr;
    if (!car || !track || !car->canControl) {
        release();
        return;
    }
    Transform& t = car->transform();
    Vec3 pos = t.position();
    float speedMs = 0;
    if (auto* body = car->gameObject().getComponent<Rigidbody>())
        speedMs = body->velocity().length();

    // Aim further ahead the faster we go, toward the inside of the coming bend.
    // Near last frame's place on the track; a full search after a jump or at the start.
    float d = lastDistance_ < 0 ? track->nearestDistance(pos)
                                : track->nearestDistance(pos, lastDistance_, 60.0f);
    if (distance(track->positionAt(d), pos) > 40.0f) d = track->nearestDistance(pos);
    lastDistance_ = d;
    if (obstaclesOf_ != track) {
        obstacleDistances_.clear();
        for (const auto& o : track->obstacles)
            obstacleDistances_.push_back(track->nearestDistance(o.center));
        obstaclesOf_ = track;
    }
    float ahead = 10.0f + speedMs * 0.55f;
    Vec3 tangentHere = track->tangentAt(d);
    Vec3 tangentFar = track->tangentAt(d + 25.0f + speedMs * 1.2f);
    float turn = std::atan2(cross(tangentHere, tangentFar).y, dot(tangentHere, tangentFar));
    float lateral = std::clamp(-turn * 6.0f, -4.0f, 4.0f);
    double now = rt.time().timeSinceLevelLoad;
    if (targetsOf_ != &scene) findTargets(scene, *builder);
    // Close to what it chases, it aims at it rather than far beyond.
    float targetGap = ahead;
    lateral = chase(*track, d, lateral, now, targetGap);
    ahead = std::clamp(targetGap, 8.0f, ahead);
    const bool droppingBack = boss_ && keys::HealthOfAi.get() > 0 && now - lastRam_ <= 1.6;
    // A prop on the road ahead: pass it on the side with more room.
    for (size_t i = 0; i < track->obstacles.size(); ++i) {
        const auto& o = track->obstacles[i];
        float at = obstacleDistances_[i];
        float gap = track->wrap(at - d);
        if (gap > 80.0f) continue;
        float side = dot(o.center - track->positionAt(at), track->rightAt(at));
        float clear = std::max(o.halfExtents.x, o.halfExtents.z) + 3.0f;
        lateral = side >= 0 ? std::min(lateral, side - clear) : std::max(lateral, side + clear);
    }
    lateral = std::clamp(lateral, -6.5f, 6.5f);
    Vec3 target = track->surfacePoint(d + ahead, lateral);
    Vec3 local = t.inverseTransformDirection(target - pos);
    float heading = std::atan2(local.x, local.z);
    float steer = std::clamp(heading * 2.2f, -1.0f, 1.0f);

    // Ease off before sharp bends, judged by the sharpest turn within braking reach; a craft
    // facing the wrong way turns slowly first.
    float sharpness = std::fabs(turn);
    for (float look = 20.0f; look <= 20.0f + speedMs * 2.0f; look += 10.0f) {
        Vec3 a = track->tangentAt(d + look);
        Vec3 b = track->tangentAt(d + look + 30.0f);
        sharpness = std::max(sharpness, std::fabs(std::atan2(cross(a, b).y, dot(a, b))) * 1.3f);
    }
    float throttle = 1.0f;
    float safe = std::max(16.0f, 62.0f - sharpness * 60.0f);  // m/s that the bends ahead allow
    if (speedMs > safe) throttle = speedMs > safe + 6.0f ? -0.4f : 0.1f;
    if (std::fabs(heading) > 1.2f) throttle = 0.35f;

    // Stuck against a wall or a prop: back off for a moment. The yaw torque does not depend on
    // the direction of travel, so the steering keeps swinging the nose toward the road.
    if (droppingBack) throttle = std::min(throttle, 0.2f);
    if (waitForBoss_) throttle = std::min(throttle, 0.3f);
    if (speedMs < 2.0f && rt.timeScale() > 0) {
        if (stuckSince_ < 0) stuckSince_ = now;
        // Back off for two seconds, then try forward again for a while before backing off
        // once more: a craft that creeps backward is no less stuck.
        if (now - stuckSince_ > 1.5 && reverseUntil_ < now) {
            reverseUntil_ = now + 2.0;
            stuckSince_ = now + 2.0;
        }
    } else {
        stuckSince_ = -1;
    }
    if (reverseUntil_ > now) {
        throttle = -1.0f;
    }
    throttle = std::min(throttle, throttleCap_);
    if (input_.touchMode()) {
        touchButtons(scene, throttle, steer);
        return;
    }
    input_.setAxisOverride("Vertical", throttle);
    input_.setAxisOverride("Horizontal", steer);
    holding_ = true;
}

}  // namespace ardun
