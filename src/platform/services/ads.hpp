// The advertising layer: interstitial and rewarded ads loaded with a request and shown on
// demand. Game code talks to InterstitialAd / RewardedAd; the ad network behind them is an
// AdProvider. The build's default provider is the desktop house-ad provider, or, in a build
// with ads switched off (ARDUN_ADS=OFF), one that never loads and shows nothing.
//
// Every callback runs on the main thread, at the start of a frame or inside a call made
// from game code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardun::ads {

// The test-device identifier that stands for any emulator.
inline constexpr std::string_view kSimulatorDevice = "SIMULATOR";

struct AdRequest {
    std::vector<std::string> testDevices;
};

class AdRequestBuilder {
  public:
    AdRequestBuilder& addTestDevice(std::string id) {
        request_.testDevices.push_back(std::move(id));
        return *this;
    }
    AdRequest build() const { return request_; }

  private:
    AdRequest request_;
};

struct Reward {
    std::string type;
    double amount = 0;
};

enum class AdKind { Interstitial, Rewarded };
enum class AdState { Idle, Loading, Loaded, Failed, Showing, Closed, Destroyed };

// One ad object's state, shared by the game's handle and the provider serving it.
struct AdSlot {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    AdState state = AdState::Idle;
    AdRequest request;        // of the last load
    unsigned loadNumber = 0;  // a newer load makes an older one's completion stale
    std::function<void()> onLoaded;
    std::function<void(const std::string& reason)> onFailedToLoad;
    std::function<void()> onClosed;
    std::function<void(const Reward&)> onEarnedReward;
};

class AdProvider {
  public:
    virtual ~AdProvider() = default;
    virtual void initialize(std::function<void()> onComplete) = 0;
    // Starts a load; the slot is Loading until the provider reports Loaded or Failed.
    virtual void load(const std::shared_ptr<AdSlot>& slot) = 0;
    // Shows a Loaded slot; anything else is ignored.
    virtual void show(const std::shared_ptr<AdSlot>& slot) = 0;
    virtual void destroy(const std::shared_ptr<AdSlot>& slot) = 0;
    // Closes the ad on screen, if any; false when none was showing.
    virtual bool closeShowing() { return false; }
    virtual bool showing() const { return false; }
};

// The provider in use (the build's default until replaced).
AdProvider& provider();
// Replaces the provider; null brings back the build's default.
void setProvider(std::unique_ptr<AdProvider> p);
// Whether this build was made with ads (ARDUN_ADS).
bool adsBuiltIn();
std::unique_ptr<AdProvider> makeDefaultProvider();

// Initialises the ad network; `onComplete` runs once it is ready.
void initialize(std::function<void()> onComplete);

class InterstitialAd {
  public:
    explicit InterstitialAd(std::string unitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    void loadAd(const AdRequest& request);
    bool isLoaded() const;
    void show();
    void destroy();

    void setOnLoaded(std::function<void()> fn) { slot_->onLoaded = std::move(fn); }
    void setOnFailedToLoad(std::function<void(const std::string&)> fn) {
        slot_->onFailedToLoad = std::move(fn);
    }
    void setOnClosed(std::function<void()> fn) { slot_->onClosed = std::move(fn); }
    const AdSlot& slot() const { return *slot_; }

  private:
    std::shared_ptr<AdSlot> slot_;
};

class RewardedAd {
  public:
    explicit RewardedAd(std::string unitId);
    ~RewardedAd();
    RewardedAd(const RewardedAd&) = delete;
    RewardedAd& operator=(const RewardedAd&) = delete;

    void loadAd(const AdRequest& request);
    bool isLoaded() const;
    void show();
    void destroy();

    void setOnUserEarnedReward(std::function<void(const Reward&)> fn) {
        slot_->onEarnedReward = std::move(fn);
    }
    void setOnLoaded(std::function<void()> fn) { slot_->onLoaded = std::move(fn); }
    void setOnFailedToLoad(std::function<void(const std::string&)> fn) {
        slot_->onFailedToLoad = std::move(fn);
    }
    void setOnClosed(std::function<void()> fn) { slot_->onClosed = std::move(fn); }
    const AdSlot& slot() const { return *slot_; }

  private:
    std::shared_ptr<AdSlot> slot_;
};

// Closes the ad on screen (headless runs and tests); false when none was showing.
bool closeAdForTests();
bool adShowing();

}  // namespace ardun::ads
