/*
 * Watches one craft and sets it back on the road when it cannot go on. FixedUpdate runs separate
 * clocks for lack of progress, for being overturned or off the track, and for standing still; the
 * first to run out calls begin. That sets fadeLeft_, which suspends the watching while Update
 * slows the craft and counts the fade down to putBack. A clock at -1 is not running, and putBack
 * resets them all so the craft is judged afresh from its new place.
 */
#include "race/rescue.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/physics/rigidbody.hpp"
#include "race/car.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

namespace {

// Beyond the road's edge by this much the craft is over or past the wall.
constexpr float kOffTrackMargin = 4;
// This far below the road the craft has fallen off it.
constexpr float kBelowRoad = 6;
// Set down this far past the waypoint's centre: its trigger is 4 m deep.
constexpr float kPastWaypoint = 6;
constexpr float kHoverHeight = 1.5f;
// Getting this much further round counts as progress.
constexpr float kProgressMetres = 10;

// Null when the scene has no track builder; trouble then skips the off-track test and putBack
// works from the waypoint alone.
const trackgen::TrackBuild* sceneTrack() {
    const TrackBuilder* builder = TrackBuilder::inScene();
    return builder ? builder->track() : nullptr;
}

}  // namespace

void Rescue::describe(TypeBuilder<Rescue>& t) {
    t.field("RescueSign", &Rescue::RescueSign)
        .field("stuckSeconds", &Rescue::stuckSeconds)
        .field("stuckMetres", &Rescue::stuckMetres)
        .field("lostSeconds", &Rescue::lostSeconds)
        .field("noProgressSeconds", &Rescue::noProgressSeconds)
        .field("fadeSeconds", &Rescue::fadeSeconds)
        .field("signSeconds", &Rescue::signSeconds)
        .field("rescues", &Rescue::rescues);
}

void Rescue::Start() {
    car_ = getComponent<Car>();
    controller_ = getComponent<OrvaHovercraftController>();
    body_ = getComponent<Rigidbody>();
    if (RescueSign) RescueSign->setActive(false);
}

// Without a controller this stays false, so FixedUpdate starts no rescue.
bool Rescue::mayDrive() const { return controller_ && controller_->canControl; }

// Also updates along_, the starting point of the next step's search.
const char* Rescue::trouble() {
    const Transform& t = transform();
    // The limit is a lean of about 78 degrees from vertical, so a craft lying on its side counts
    // as well.
    if (t.up().y < 0.2f) return "upside down";
    if (const trackgen::TrackBuild* track = sceneTrack()) {
        const Vec3 p = t.position();
        // Near where the craft was a step ago; the whole lap after a jump or at the start.
        float d = along_ < 0 ? track->nearestDistance(p) : track->nearestDistance(p, along_, 60);
        // More than 40 from the point found, the remembered place no longer fits and the whole lap
        // is searched.
        if (distance(track->positionAt(d), p) > 40) d = track->nearestDistance(p);
        along_ = d;
        const trackgen::TrackFrame f = track->frameAt(d);
        const Vec3 off = p - f.position;
        // Offsets are taken along the road's own axes, so banking and slopes do not distort them.
        // On a road 12 wide the craft is off beyond 10 to either side; height above the road is
        // not tested, so a jump is no trouble.
        if (std::fabs(dot(off, f.right)) > f.width * 0.5f + kOffTrackMargin ||
            dot(off, f.up) < -kBelowRoad)
            return "off the track";
    }
    return nullptr;
}

void Rescue::FixedUpdate() {
    if (rescuing()) return;
    const double now = Runtime::get().time().timeSinceLevelLoad;
    if (!mayDrive()) {
        // Stopping the clocks keeps the wait before the start from counting as being stuck.
        anchorTime_ = lostSince_ = progressSince_ = -1;
        return;
    }
    if (noProgressSeconds > 0 && car_) {
        const float along = car_->GetDistance();
        // Only a new best by more than 10 restarts the clock: with a best of 500, dropping to 450
        // and coming back to 505 does not.
        if (progressSince_ < 0 || along > furthest_ + kProgressMetres) {
            furthest_ = std::max(furthest_, along);
            // A fresh clock takes the present distance even if it is lower than the old best, as
            // it can be after a rescue.
            if (progressSince_ < 0) furthest_ = along;
            progressSince_ = now;
        } else if (now - progressSince_ >= noProgressSeconds) {
            begin("no progress");
            return;
        }
    }
    if (const char* why = trouble()) {
        // The trouble must last without a break; one good step clears the clock.
        if (lostSince_ < 0) lostSince_ = now;
        if (now - lostSince_ >= lostSeconds) {
            begin(why);
            return;
        }
    } else {
        lostSince_ = -1;
    }
    const Vec3 p = transform().position();
    // Distance is measured from the anchor, not along the path, so rocking to and fro within 3 m
    // for 4 s still counts as stuck.
    if (anchorTime_ < 0 || distance(p, anchor_) > stuckMetres) {
        anchor_ = p;
        anchorTime_ = now;
    } else if (now - anchorTime_ >= stuckSeconds) {
        begin("stuck");
    }
}

void Rescue::Update() {
    const float dt = Runtime::get().time().deltaTime;
    if (rescuing()) {
        // The craft stays where it came to grief until the fade is over.
        if (body_) {
            body_->setVelocity(body_->velocity() * 0.8f);
            body_->setAngularVelocity(body_->angularVelocity() * 0.8f);
        }
        fadeLeft_ -= dt;
        if (fadeLeft_ <= 0) putBack();
        return;
    }
    if (signLeft_ > 0) {
        signLeft_ -= dt;
        if (signLeft_ <= 0 && RescueSign) RescueSign->setActive(false);
    }
}

void Rescue::begin(const char* why) {
    // The minimum keeps rescuing() true even with a fade of zero; otherwise Update would never
    // reach putBack.
    fadeLeft_ = std::max(fadeSeconds, 0.01f);
    ++rescues;
    ++total;
    logLine("Rescue " + gameObject().name + ": " + why);
    if (RescueSign) RescueSign->setActive(true);
    signLeft_ = 0;
}

void Rescue::putBack() {
    fadeLeft_ = 0;
    anchorTime_ = lostSince_ = progressSince_ = -1;
    signLeft_ = signSeconds;
    Vec3 position = transform().position();
    Quat rotation = transform().rotation();
    const Transform* waypoint = car_ ? car_->lastNumberedWaypoint.get() : nullptr;
    // Before the first waypoint is passed the craft goes back short of it, so it crosses it.
    const bool passedOne = car_ && car_->currentWaypoint != 0;
    if (const trackgen::TrackBuild* track = sceneTrack()) {
        float d = waypoint ? track->nearestDistance(waypoint->position())
                           : track->nearestDistance(position);
        // A waypoint at 200 puts the craft at 206 once one has been passed, or at 188 before that.
        d += passedOne ? kPastWaypoint : -2 * kPastWaypoint;
        const trackgen::TrackFrame f = track->frameAt(d);
        position = f.position + f.up * kHoverHeight;
        rotation = Quat::lookRotation(f.forward, f.up);
    } else if (waypoint) {
        const Vec3 ahead = waypoint->forward() * (passedOne ? kPastWaypoint : -2 * kPastWaypoint);
        position = waypoint->position() + ahead;
        rotation = waypoint->rotation();
    }
    transform().setPosition(position);
    transform().setRotation(rotation);
    // The craft has jumped, so the next search must cover the whole lap.
    along_ = -1;
    if (body_) {
        // Without this the craft would carry its leftover motion into the new place.
        body_->setVelocity({});
        body_->setAngularVelocity({});
    }
}

}  // namespace ardun
