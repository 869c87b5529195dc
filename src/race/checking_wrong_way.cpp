/*
 * Start takes the children of WayPointsParent as a chain of points, and each tagged trigger then
 * picks a segment of it by the number in its name. The child order therefore has to agree with the
 * trigger numbers. The sign of the dot product between the vehicle's forward direction and that
 * segment shows or hides WrongWayObj.
 */
#include "race/checking_wrong_way.hpp"

#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {

void CheckingWrongWay::describe(TypeBuilder<CheckingWrongWay>& t) {
    t.field("WrongWayWayPoints", &CheckingWrongWay::WrongWayWayPoints)
        .field("WayPointsParent", &CheckingWrongWay::WayPointsParent)
        .field("trackdir", &CheckingWrongWay::trackdir)
        .field("CurrentWaypoint", &CheckingWrongWay::CurrentWaypoint)
        .field("NextWaypoint", &CheckingWrongWay::NextWaypoint)
        .field("CurrentWayPointTrig", &CheckingWrongWay::CurrentWayPointTrig)
        .field("WrongWayObj", &CheckingWrongWay::WrongWayObj);
}

std::optional<int> CheckingWrongWay::triggerNumber(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the loop cannot overflow.
    if (name.empty() || name.size() > 9) return std::nullopt;
    int k = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + (c - '0');
    }
    return k;
}

// The bound is tested as from + 1 because size() - 1 would wrap round to a huge value on an empty
// list.
void CheckingWrongWay::setSegment(size_t from) {
    // A chain needs two points; with fewer the segment stays as it was.
    if (from + 1 >= WrongWayWayPoints.size()) return;
    CurrentWaypoint = WrongWayWayPoints[from];
    NextWaypoint = WrongWayWayPoints[from + 1];
}

void CheckingWrongWay::updateTrackDir() {
    if (CurrentWaypoint && NextWaypoint)
        trackdir = NextWaypoint->transform().position() - CurrentWaypoint->transform().position();
}

void CheckingWrongWay::Start() {
    WrongWayWayPoints.clear();
    if (WayPointsParent)
        for (SceneObject* child : WayPointsParent->children())
            WrongWayWayPoints.emplace_back(child);
    CurrentWayPointTrig = 0;
    setSegment(0);
    updateTrackDir();
    if (WrongWayObj) WrongWayObj->setActive(false);
}

void CheckingWrongWay::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("WrongwayTrig")) return;
    // Trigger names are whole numbers 0 ... n; any other name tells nothing about the way.
    const auto number = triggerNumber(other.gameObject().name);
    if (!number) return;
    int k = *number;
    const int n = static_cast<int>(WrongWayWayPoints.size());
    CurrentWayPointTrig = k;
    // With 5 points, trigger 3 selects points 3 to 4, and trigger 5 closes the loop and selects 0
    // to 1. Trigger 4 has no point after it, so the earlier segment stays in use.
    if (k == n) {
        logLine("MaxWaypoint");
        CurrentWayPointTrig = 0;
        setSegment(0);
        k = 0;
    }
    if (k < n - 1) setSegment(static_cast<size_t>(k));
    updateTrackDir();
    // Only the sign matters, so trackdir need not have unit length. Heading exactly across the
    // track gives 0 and shows no warning.
    const float d = dot(transform().forward(), trackdir);
    if (WrongWayObj) WrongWayObj->setActive(d < 0);
}

}  // namespace ardun
