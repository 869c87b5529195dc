// The game's one advertising manager: it survives every scene load, keeps one interstitial
// and one rewarded ad loaded, shows them on request and at once asks for the next one.
// A load that fails is asked for again after a growing pause (2, 4, 8 ... 60 s of unscaled
// time), so a bad moment of the network does not cost that kind of ad for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/services/ads.hpp"

namespace ardun {

class AdManager : public Component {
  public:
    bool _testMode = true;
    std::string PackageName;          // empty: the setting "PackageName"
    std::string _interstitialUnitId;  // empty: the setting "InterstitialUnitId"
    std::string _rewardedUnitId;      // empty: the setting "RewardedUnitId"
    std::unique_ptr<ads::InterstitialAd> _interstitialView;
    std::unique_ptr<ads::RewardedAd> _rewardedView;

    ~AdManager() override;

    // The live instance; when none is known yet, the one in the loaded scene (or null).
    static AdManager* Instance();

    void Awake() override;

    void ShowInterstitial();
    void ShowRewarded();
    // The user has watched a rewarded ad; the game grants nothing for it.
    void OnRewardedEarned(const ads::Reward& args);
    // Opens the game's own store page.
    void RateUS();

    void RequestInterstitial();
    void RequestRewarded();
    ads::AdRequest BuildAdRequest() const;

    // Seconds before the next retry of a failed load of that kind (0: none pending).
    float retryDelay(ads::AdKind kind) const;

    static void describe(TypeBuilder<AdManager>& t);

  private:
    struct Retry {
        int failures = 0;
        float delay = 0;
        RoutineId routine = 0;
    };
    static Ref<AdManager> _instance;

    Retry& retryOf(ads::AdKind kind);
    void loadFailed(ads::AdKind kind);
    void loaded(ads::AdKind kind);
    void cancelRetry(ads::AdKind kind);
    Routine RetryLoad(ads::AdKind kind, float delay);

    Retry interstitialRetry_;
    Retry rewardedRetry_;
    // Rewarded ads already shown: kept until they close, so their reward event still fires.
    std::vector<std::unique_ptr<ads::RewardedAd>> shownRewarded_;
};

}  // namespace ardun
