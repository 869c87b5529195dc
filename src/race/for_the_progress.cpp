/*
 * Counts waypoint triggers and turns the count into the marker's x position every frame. Start has
 * to run first, since it supplies both the waypoint total and the marker's starting x. Update
 * always works from that start, not from the marker's present place, so the offset never
 * accumulates.
 */
#include "race/for_the_progress.hpp"

#include "ai/ai_controller.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {

void ForTheProgress::Start() {
    WayPoints.clear();
    if (auto* parent = WayPointsParent.get()) {
        TotalWP = static_cast<int>(parent->children().size());
        for (auto* child : parent->children()) WayPoints.emplace_back(child);
    }
    if (auto* marker = PlayerImage.get()) InitialValue = marker->transform().localPosition().x;
}

// CurrentPercent is measured against one lap and is not capped: 30 triggers on a track of 20
// waypoints give 150. The marker does not use it; its offset comes from progressOffset, which also
// takes progressLaps.
void ForTheProgress::Update() {
    // Without waypoints the bar has no length: the marker stays at its start.
    CurrentPercent =
        TotalWP > 0 ? static_cast<float>(currentWaypoint) / static_cast<float>(TotalWP) * 100.0f
                    : 0.0f;
    ValueToAdd = AiController::progressOffset(currentWaypoint, TotalWP, progressLaps);
    TempValue = InitialValue + ValueToAdd;
    if (auto* marker = PlayerImage.get()) {
        Transform& t = marker->transform();
        Vec3 p = t.localPosition();
        t.setLocalPosition({TempValue, p.y, p.z});
    }
}

void ForTheProgress::OnTriggerEnter(Collider& other) {
    if (other.compareTag("AiWayPoint")) {
        logLine("aaaaa");
        // The count runs on past TotalWP, so a second lap continues where the first ended.
        currentWaypoint += 1;
    }
}

void ForTheProgress::describe(TypeBuilder<ForTheProgress>& t) {
    t.field("WayPoints", &ForTheProgress::WayPoints)
        .field("currentWaypoint", &ForTheProgress::currentWaypoint)
        .field("WayPointsParent", &ForTheProgress::WayPointsParent)
        .field("CurrentPercent", &ForTheProgress::CurrentPercent)
        .field("ValueToAdd", &ForTheProgress::ValueToAdd)
        .field("TempValue", &ForTheProgress::TempValue)
        .field("PlayerImage", &ForTheProgress::PlayerImage)
        .field("InitialValue", &ForTheProgress::InitialValue)
        .field("progressLaps", &ForTheProgress::progressLaps);
}

}  // namespace ardun
