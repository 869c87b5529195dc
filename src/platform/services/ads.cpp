/*
 * Connects the game's ad handles to the installed provider. Each handle holds an AdSlot by shared
 * pointer and passes that same slot to the provider, which writes its progress into the slot's
 * state, where isLoaded reads it. The provider is created the first time something asks for it.
 */
#include "platform/services/ads.hpp"

#include "platform/services/house_ad_provider.hpp"
#include "platform/services/no_ads_provider.hpp"

namespace ardun::ads {

namespace {

std::unique_ptr<AdProvider>& current() {
    static std::unique_ptr<AdProvider> p;
    return p;
}

std::shared_ptr<AdSlot> makeSlot(AdKind kind, std::string unitId) {
    auto s = std::make_shared<AdSlot>();
    s->kind = kind;
    s->unitId = std::move(unitId);
    return s;
}

void loadSlot(const std::shared_ptr<AdSlot>& slot, const AdRequest& request) {
    if (slot->state == AdState::Destroyed) return;
    slot->request = request;
    // A repeated load raises the number, say from 1 to 2, so a completion still carrying 1 no
    // longer matches. It has to change before the provider is called, because the provider notes
    // it down.
    ++slot->loadNumber;
    slot->state = AdState::Loading;
    provider().load(slot);
}

void destroySlot(const std::shared_ptr<AdSlot>& slot) {
    if (slot->state == AdState::Destroyed) return;
    // The provider is told first, while the slot still holds its last state.
    provider().destroy(slot);
    slot->state = AdState::Destroyed;
}

// Once the game lets go of its handle nothing may call back into it.
void releaseSlot(const std::shared_ptr<AdSlot>& slot) {
    destroySlot(slot);
    // The provider may still share the slot, for instance while its ad is on screen, so the
    // callbacks are emptied rather than left to die with the handle.
    slot->onLoaded = nullptr;
    slot->onFailedToLoad = nullptr;
    slot->onClosed = nullptr;
    slot->onEarnedReward = nullptr;
}

}  // namespace

bool adsBuiltIn() { return ARDUN_ADS != 0; }

std::unique_ptr<AdProvider> makeDefaultProvider() {
    if (adsBuiltIn()) return std::make_unique<HouseAdProvider>();
    return std::make_unique<NoAdsProvider>();
}

AdProvider& provider() {
    auto& p = current();
    // This check is what makes setProvider(nullptr) restore the default: the replacement is built
    // at the next use.
    if (!p) p = makeDefaultProvider();
    return *p;
}

void setProvider(std::unique_ptr<AdProvider> p) { current() = std::move(p); }

void initialize(std::function<void()> onComplete) { provider().initialize(std::move(onComplete)); }

bool closeAdForTests() { return provider().closeShowing(); }
bool adShowing() { return provider().showing(); }

InterstitialAd::InterstitialAd(std::string unitId)
    : slot_(makeSlot(AdKind::Interstitial, std::move(unitId))) {}
InterstitialAd::~InterstitialAd() { releaseSlot(slot_); }
void InterstitialAd::loadAd(const AdRequest& request) { loadSlot(slot_, request); }
bool InterstitialAd::isLoaded() const { return slot_->state == AdState::Loaded; }
void InterstitialAd::show() {
    if (isLoaded()) provider().show(slot_);
}
void InterstitialAd::destroy() { destroySlot(slot_); }

RewardedAd::RewardedAd(std::string unitId) : slot_(makeSlot(AdKind::Rewarded, std::move(unitId))) {}
RewardedAd::~RewardedAd() { releaseSlot(slot_); }
void RewardedAd::loadAd(const AdRequest& request) { loadSlot(slot_, request); }
bool RewardedAd::isLoaded() const { return slot_->state == AdState::Loaded; }
void RewardedAd::show() {
    if (isLoaded()) provider().show(slot_);
}
void RewardedAd::destroy() { destroySlot(slot_); }

}  // namespace ardun::ads
