#include "platform/services/no_ads_provider.hpp"

#include "platform/core/routine.hpp"

namespace ardun::ads {

void NoAdsProvider::initialize(std::function<void()> onComplete) {
    if (onComplete) MainThreadQueue::shared()->post(std::move(onComplete));
}

// The request is taken and never answered: the ad stays "loading", so nothing retries it.
void NoAdsProvider::load(const std::shared_ptr<AdSlot>& slot) { slot->state = AdState::Loading; }

void NoAdsProvider::show(const std::shared_ptr<AdSlot>&) {}

void NoAdsProvider::destroy(const std::shared_ptr<AdSlot>& slot) {
    slot->state = AdState::Destroyed;
}

}  // namespace ardun::ads
