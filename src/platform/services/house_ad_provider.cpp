/*
 * Simulates an ad network with delayed loads and a local overlay. load queues an entry, and tick,
 * reposted to the main-thread queue while entries remain, counts it down and reports Loaded or
 * Failed on the slot. show puts up the overlay, and both its button and closeShowing end in
 * closeShown, which runs the reward and close callbacks. All of it works on one shared State that
 * queued closures hold weakly, so they do nothing once the provider is gone.
 */
#include "platform/services/house_ad_provider.hpp"

#include <algorithm>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/runtime.hpp"
#include "platform/services/house_ad_overlay.hpp"
#include "platform/services/settings.hpp"

namespace ardun::ads {

namespace {
constexpr float kDefaultLoadDelay = 1.0f;
}

struct HouseAdProvider::State {
    struct PendingLoad {
        // Weak, so a waiting load does not keep an abandoned slot alive.
        std::weak_ptr<AdSlot> slot;
        unsigned loadNumber = 0;
        double remaining = 0;
    };
    float loadDelay = kDefaultLoadDelay;
    bool failLoads = false;
    int loadsStarted = 0;
    std::vector<PendingLoad> pending;
    // True while a tick is queued, which keeps a second chain of ticks from starting.
    bool ticking = false;
    // The clock the pending loads count down on.
    const Runtime* clockOwner = nullptr;
    double lastClock = 0;
    // A strong reference: the slot on screen outlives the game's handle until the ad closes.
    std::shared_ptr<AdSlot> shown;
    Ref<SceneObject> overlay;
};

namespace {

using State = HouseAdProvider::State;

// Counts the pending loads down on the runtime's unscaled clock; runs from the main-thread
// queue once per frame while any load is pending.
void tick(const std::weak_ptr<State>& weak) {
    auto s = weak.lock();
    if (!s) return;
    // Cleared before the callbacks run, so a load started inside one can queue its own tick; the
    // check at the end then avoids a duplicate.
    s->ticking = false;
    if (const Runtime* rt = Runtime::current()) {
        double now = rt->time().unscaledTime;
        // Clocks of different runtimes cannot be compared. Going from 100 on the old one to 0 on a
        // new one would add 100 seconds to each wait, so the change counts as no time passed.
        double elapsed = rt == s->clockOwner ? now - s->lastClock : 0;
        s->clockOwner = rt;
        s->lastClock = now;
        for (auto& p : s->pending) p.remaining -= elapsed;
    }
    // Finished loads leave the pending list before any callback runs, because a callback may call
    // load or destroy and alter that list. The stable partition keeps them in request order.
    std::vector<State::PendingLoad> due;
    auto split =
        std::stable_partition(s->pending.begin(), s->pending.end(),
                              [](const State::PendingLoad& p) { return p.remaining > 1e-9; });
    due.assign(split, s->pending.end());
    s->pending.erase(split, s->pending.end());
    for (auto& p : due) {
        auto slot = p.slot.lock();
        // Skips slots that are gone, destroyed or loaded again since: an entry with number 1 is
        // ignored once the slot is at 2.
        if (!slot || slot->state != AdState::Loading || slot->loadNumber != p.loadNumber) continue;
        if (s->failLoads) {
            slot->state = AdState::Failed;
            if (slot->onFailedToLoad) slot->onFailedToLoad("no fill");
        } else {
            slot->state = AdState::Loaded;
            if (slot->onLoaded) slot->onLoaded();
        }
    }
    if (!s->pending.empty() && !s->ticking) {
        s->ticking = true;
        MainThreadQueue::shared()->post([weak] { tick(weak); });
    }
}

// Takes the overlay down; a rewarded ad closed after being shown counts as watched.
bool closeShown(State& s) {
    if (!s.shown) return false;
    // The slot is taken out of the state before its callbacks run, so onClosed can already show
    // another ad. The local pointer keeps it alive meanwhile.
    auto slot = std::move(s.shown);
    s.shown.reset();
    if (auto* o = s.overlay.get()) destroyHouseAdOverlay(o);
    s.overlay.reset();
    // A slot destroyed while on screen is no longer Showing, so its overlay goes but no reward or
    // close is reported.
    if (slot->state == AdState::Showing) {
        slot->state = AdState::Closed;
        // The reward comes before onClosed, so a close handler can rely on it having been given.
        if (slot->kind == AdKind::Rewarded && slot->onEarnedReward)
            slot->onEarnedReward(Reward{"reward", 1});
        if (slot->onClosed) slot->onClosed();
    }
    return true;
}

}  // namespace

HouseAdProvider::HouseAdProvider() : state_(std::make_shared<State>()) {
    state_->loadDelay = settings::getFloat("AdLoadDelaySeconds", kDefaultLoadDelay);
}

HouseAdProvider::~HouseAdProvider() {
    // Removes the overlay without running the slot's callbacks.
    if (auto* o = state_->overlay.get()) destroyHouseAdOverlay(o);
}

// Negative delays become 0. Even then the load completes in a later tick, not inside load, and
// loads already pending keep their old delay.
void HouseAdProvider::setLoadDelay(float seconds) { state_->loadDelay = std::max(0.0f, seconds); }
float HouseAdProvider::loadDelay() const { return state_->loadDelay; }
void HouseAdProvider::setFailLoads(bool fail) { state_->failLoads = fail; }
int HouseAdProvider::loadsStarted() const { return state_->loadsStarted; }

void HouseAdProvider::initialize(std::function<void()> onComplete) {
    if (onComplete) MainThreadQueue::shared()->post(std::move(onComplete));
}

void HouseAdProvider::load(const std::shared_ptr<AdSlot>& slot) {
    auto& s = *state_;
    ++s.loadsStarted;
    // Done only for an empty list: resetting the clock with loads pending would lose the time they
    // have waited since the last tick.
    if (s.pending.empty()) {
        // The countdown starts now, not at the last frame the queue saw.
        s.clockOwner = Runtime::current();
        s.lastClock = s.clockOwner ? s.clockOwner->time().unscaledTime : 0;
    }
    s.pending.push_back({slot, slot->loadNumber, s.loadDelay});
    if (!s.ticking) {
        s.ticking = true;
        std::weak_ptr<State> weak = state_;
        MainThreadQueue::shared()->post([weak] { tick(weak); });
    }
}

void HouseAdProvider::show(const std::shared_ptr<AdSlot>& slot) {
    auto& s = *state_;
    // A second ad is refused while one is up, and its slot stays Loaded, so it can be shown later.
    if (slot->state != AdState::Loaded || s.shown) return;
    slot->state = AdState::Showing;
    s.shown = slot;
    std::weak_ptr<State> weak = state_;
    std::string caption =
        slot->kind == AdKind::Rewarded ? "Rewarded advertisement" : "Advertisement";
    // Without a scene there is no overlay, yet the slot still counts as shown until closeShowing
    // ends it.
    s.overlay.reset(createHouseAdOverlay(caption, [weak] {
        if (auto st = weak.lock()) closeShown(*st);
    }));
}

void HouseAdProvider::destroy(const std::shared_ptr<AdSlot>& slot) {
    // An ad on screen stays there until closed; only its pending load is dropped.
    auto& p = state_->pending;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const State::PendingLoad& e) { return e.slot.lock() == slot; }),
            p.end());
}

bool HouseAdProvider::closeShowing() { return closeShown(*state_); }

bool HouseAdProvider::showing() const { return state_->shown != nullptr; }

}  // namespace ardun::ads
