/*
 * Keeps a single manager alive and runs a cycle of load, show and reload for two kinds of ad.
 * Awake settles which instance stays, fills in the identifiers, initialises the ad library and
 * requests both kinds. Load callbacks end in loaded or loadFailed, and a failure starts a
 * coroutine that waits and then calls the same request method again. Each kind has its own Retry
 * record, so trouble with one does not delay the other.
 */
#include "services/ad_manager.hpp"

#include <algorithm>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"

namespace ardun {

namespace {
constexpr float kFirstRetryDelay = 2.0f;
constexpr float kLongestRetryDelay = 60.0f;

// A value set in the scene wins over the setting.
void fillFromSetting(std::string& value, const char* key) {
    if (value.empty()) value = settings::get(key);
}
}  // namespace

Ref<AdManager> AdManager::_instance;

AdManager::~AdManager() = default;

AdManager* AdManager::Instance() {
    if (!_instance) _instance.reset(findObjectOfType<AdManager>());
    return _instance.get();
}

void AdManager::Awake() {
    // A second manager, such as one in a reloaded scene, destroys its object and returns before it
    // requests ads. The comparison with this lets through an instance that Instance() had already
    // stored before its Awake ran.
    if (_instance && _instance.get() != this) {
        Runtime::get().destroy(gameObject());
        return;
    }
    _instance.reset(this);
    Runtime::get().dontDestroyOnLoad(gameObject());
    // The identifiers must be filled in before the requests below, because each ad object receives
    // its identifier on construction.
    fillFromSetting(PackageName, "PackageName");
    fillFromSetting(_interstitialUnitId, "InterstitialUnitId");
    fillFromSetting(_rewardedUnitId, "RewardedUnitId");
    ads::initialize([] {});
    RequestRewarded();
    RequestInterstitial();
}

void AdManager::RequestRewarded() {
    // A request made by hand replaces the pending retry, so the two do not both load an ad.
    cancelRetry(ads::AdKind::Rewarded);
    _rewardedView = std::make_unique<ads::RewardedAd>(_rewardedUnitId);
    // The callbacks are set before loadAd, so that an early outcome finds them in place.
    _rewardedView->setOnUserEarnedReward([this](const ads::Reward& r) { OnRewardedEarned(r); });
    _rewardedView->setOnLoaded([this] { loaded(ads::AdKind::Rewarded); });
    _rewardedView->setOnFailedToLoad(
        [this](const std::string&) { loadFailed(ads::AdKind::Rewarded); });
    _rewardedView->loadAd(BuildAdRequest());
}

void AdManager::RequestInterstitial() {
    cancelRetry(ads::AdKind::Interstitial);
    _interstitialView = std::make_unique<ads::InterstitialAd>(_interstitialUnitId);
    _interstitialView->setOnLoaded([this] { loaded(ads::AdKind::Interstitial); });
    _interstitialView->setOnFailedToLoad(
        [this](const std::string&) { loadFailed(ads::AdKind::Interstitial); });
    _interstitialView->loadAd(BuildAdRequest());
}

ads::AdRequest AdManager::BuildAdRequest() const {
    ads::AdRequestBuilder builder;
    if (_testMode) {
        builder.addTestDevice(std::string(ads::kSimulatorDevice));
        builder.addTestDevice(settings::get("TestDeviceId"));
    }
    return builder.build();
}

void AdManager::ShowInterstitial() {
    if (_interstitialView && _interstitialView->isLoaded()) {
        _interstitialView->show();
        _interstitialView->destroy();
        RequestInterstitial();
    }
}

void AdManager::ShowRewarded() {
    if (_rewardedView && _rewardedView->isLoaded()) {
        _rewardedView->show();
        // Finished ads are dropped here, at the next show. The ad just shown joins the list after
        // this sweep, so the sweep cannot remove it.
        std::erase_if(shownRewarded_,
                      [](const auto& ad) { return ad->slot().state != ads::AdState::Showing; });
        // Moved out first, because RequestRewarded assigns a new object to _rewardedView and would
        // otherwise destroy the ad being shown along with its reward callback.
        shownRewarded_.push_back(std::move(_rewardedView));
        RequestRewarded();
    }
}

void AdManager::OnRewardedEarned(const ads::Reward&) {}

void AdManager::RateUS() { openUrl(settings::get("RateUsUrlPrefix") + PackageName); }

AdManager::Retry& AdManager::retryOf(ads::AdKind kind) {
    return kind == ads::AdKind::Interstitial ? interstitialRetry_ : rewardedRetry_;
}

float AdManager::retryDelay(ads::AdKind kind) const {
    const Retry& r = kind == ads::AdKind::Interstitial ? interstitialRetry_ : rewardedRetry_;
    // The delay field keeps its last value after a retry ends, so the routine decides whether it
    // counts.
    return r.routine ? r.delay : 0.0f;
}

void AdManager::loaded(ads::AdKind kind) { retryOf(kind).failures = 0; }

void AdManager::loadFailed(ads::AdKind kind) {
    Retry& r = retryOf(kind);
    ++r.failures;
    // The pause doubles with each failure in a row: the first gives 2 s, the fourth 2 * 8 = 16 s,
    // the sixth 64 s cut to 60. Capping the exponent at 8 keeps the shift from overflowing after
    // many failures.
    r.delay = std::min(kLongestRetryDelay,
                       kFirstRetryDelay * static_cast<float>(1 << std::min(r.failures - 1, 8)));
    cancelRetry(kind);
    r.routine = StartCoroutine(RetryLoad(kind, r.delay));
}

void AdManager::cancelRetry(ads::AdKind kind) {
    Retry& r = retryOf(kind);
    if (r.routine) StopCoroutine(r.routine);
    r.routine = 0;
}

// Waits on unscaled time: a paused race must not hold back the next ad.
Routine AdManager::RetryLoad(ads::AdKind kind, float delay) {
    double due = Runtime::get().time().unscaledTime + delay;
    co_await waitUntil([due] { return Runtime::get().time().unscaledTime >= due; });
    // Cleared before the request, which calls cancelRetry and would otherwise stop the very
    // coroutine it is running in.
    retryOf(kind).routine = 0;
    if (kind == ads::AdKind::Interstitial)
        RequestInterstitial();
    else
        RequestRewarded();
}

void AdManager::describe(TypeBuilder<AdManager>& t) {
    t.field("_testMode", &AdManager::_testMode)
        .field("PackageName", &AdManager::PackageName)
        .field("_interstitialUnitId", &AdManager::_interstitialUnitId)
        .field("_rewardedUnitId", &AdManager::_rewardedUnitId)
        .method("ShowInterstitial", &AdManager::ShowInterstitial)
        .method("ShowRewarded", &AdManager::ShowRewarded)
        .method("RateUS", &AdManager::RateUS)
        .method("RequestInterstitial", &AdManager::RequestInterstitial)
        .method("RequestRewarded", &AdManager::RequestRewarded);
}

}  // namespace ardun
