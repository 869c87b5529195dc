/*
 * Times the race by watching each car's completedLaps. Update collects the cars, waits until the
 * player's craft may be driven, then has refresh turn newly counted laps into lap and finish times
 * and rebuild the static table last. closeIfWon runs after refresh because it reads the finish
 * times set there. decide comes from outside and stores its words in last, from where refresh
 * carries them into each new table.
 */
#include "race/race_results.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ai/ai_controller.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/ui/text.hpp"
#include "race/car.hpp"
#include "race/race_manager.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

void RaceResults::describe(TypeBuilder<RaceResults>& t) {
    t.field("Laps", &RaceResults::Laps)
        .field("closeAfterWinnerSeconds", &RaceResults::closeAfterWinnerSeconds)
        .field("Banner", &RaceResults::Banner)
        .field("BannerText", &RaceResults::BannerText);
}

// The last two digits are tested first because 11 to 13 keep "th": 112 leaves 12 and gives
// "112th", while 22 goes on to the last-digit tests and gives "22nd".
std::string RaceResults::ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string RaceResults::timeText(float seconds) {
    if (seconds < 0) return "DNF";
    // Rounding to whole tenths comes before the split, so a carry reaches the minutes: 59.96
    // becomes 600 tenths and prints "1:00.0", not "0:60.0".
    const int tenths = static_cast<int>(std::floor(seconds * 10 + 0.5f));
    return fmt::format("{}:{:02}.{}", tenths / 600, tenths / 10 % 60, tenths % 10);
}

void RaceResults::Start() {
    // The table is static and still holds the previous race until it is cleared here.
    last = {};
    if (Banner) Banner->setActive(false);
}

void RaceResults::gather() {
    // Retried every frame until a car turns up; after that the list stays fixed. Each track starts
    // from the car's present lap count, so earlier laps are not timed.
    if (!cars_.empty()) return;
    if (auto* rm = findObjectOfType<RaceMAnager>())
        for (const auto& c : rm->allCars)
            if (c) cars_.push_back({c, c->completedLaps, 0, -1});
    // The manager rebuilds allCars only when HasAi is set, so an empty list falls back to the
    // active cars in the scene.
    if (cars_.empty())
        for (Car* c : gameObject().scene()->findObjectsOfType<Car>())
            if (c->gameObject().activeInHierarchy()) cars_.push_back({c, c->completedLaps, 0, -1});
}

void RaceResults::Update() {
    gather();
    const double now = Runtime::get().time().timeSinceLevelLoad;
    if (startedAt_ < 0) {
        // The race starts when the player's craft is released.
        for (const auto& t : cars_)
            if (t.car && !t.car->getComponent<AiController>())
                if (auto* c = t.car->getComponent<OrvaHovercraftController>(); c && c->canControl)
                    startedAt_ = now;
        if (startedAt_ < 0) return;
        for (auto& t : cars_) t.lastLapAt = 0;
    }
    refresh(static_cast<float>(now - startedAt_));
    closeIfWon(now);
}

void RaceResults::closeIfWon(double levelTime) {
    // The clock is cut at most once, and not after the race has been decided.
    if (closing_ || decided_ || closeAfterWinnerSeconds <= 0) return;
    const bool rivalHome = std::any_of(cars_.begin(), cars_.end(), [](const Track& t) {
        return t.car && t.finishedAt >= 0 && t.car->getComponent<AiController>();
    });
    if (!rivalHome) return;
    RaceMAnager* rm = findObjectOfType<RaceMAnager>();
    if (!rm || !rm->MinusTime) return;
    closing_ = true;
    const float closeAt = static_cast<float>(levelTime) + closeAfterWinnerSeconds;
    // countDownSeconds is a point in level time, not a remainder. With the winner home at 100 s
    // and 20 s allowed, a limit of 180 drops to 120, while a limit of 110 stays, so the race is
    // never lengthened.
    if (closeAt < rm->countDownSeconds) {
        rm->countDownSeconds = closeAt;
        logLine(fmt::format("The winner is home: the race closes in {:.0f} s",
                            closeAfterWinnerSeconds));
    }
}

void RaceResults::refresh(float now) {
    float best = last.bestLap;
    for (auto& t : cars_) {
        if (!t.car) continue;
        // A lap ends at the frame in which its count is seen to rise. The first finish time is
        // kept, so laps driven beyond the distance do not change it.
        while (t.laps < t.car->completedLaps) {
            ++t.laps;
            const float lap = now - t.lastLapAt;
            t.lastLapAt = now;
            if (!t.car->getComponent<AiController>() && (best < 0 || lap < best)) best = lap;
            if (t.laps >= Laps && t.finishedAt < 0) t.finishedAt = now;
        }
    }
    // Finished cars by their time, then the others by how far round they are.
    std::vector<const Track*> order;
    for (const auto& t : cars_)
        if (t.car) order.push_back(&t);
    // Being stable, the sort leaves tied cars in the order of cars_, so their rows do not swap
    // from frame to frame.
    std::stable_sort(order.begin(), order.end(), [](const Track* a, const Track* b) {
        if ((a->finishedAt >= 0) != (b->finishedAt >= 0)) return a->finishedAt >= 0;
        if (a->finishedAt >= 0) return a->finishedAt < b->finishedAt;
        return a->car->GetDistance() > b->car->GetDistance();
    });
    Table table;
    table.bestLap = best;
    // The whole table is replaced below, so the banner's words must be copied over or they would
    // be lost.
    table.decided = last.decided;
    for (size_t i = 0; i < order.size(); ++i) {
        const Car& car = *order[i]->car;
        const bool player = !car.getComponent<AiController>();
        table.rows.push_back({static_cast<int>(i + 1), player ? "You" : car.gameObject().name,
                              order[i]->finishedAt, player});
    }
    last = std::move(table);
}

void RaceResults::decide(const std::string& words) {
    RaceResults* results = findObjectOfType<RaceResults>();
    if (!results || results->decided_) return;
    results->decided_ = true;
    last.decided = words;
    results->show(words);
}

void RaceResults::show(const std::string& words) {
    if (BannerText) BannerText->text = words;
    if (Banner) Banner->setActive(true);
}

}  // namespace ardun
