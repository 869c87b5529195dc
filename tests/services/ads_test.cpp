/*
 * Exercises the ad objects directly on a bare runtime, without the game or its manager. A load
 * completes or fails as frames pass, show() puts up an overlay object named HouseAd, and closing
 * that overlay brings the closed and reward callbacks. The provider is shared global state: SetUp
 * installs a house provider with a 0.5 s delay and TearDown takes it away. The steps are measured
 * against that delay, so changing it or the frame length moves the checks.
 */
#include "platform/services/ads.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/runtime.hpp"
#include "platform/services/house_ad_provider.hpp"
#include "platform/services/no_ads_provider.hpp"
#include "platform/ui/button.hpp"

namespace ardun::ads {
namespace {

// A bare runtime with one empty scene, stepped at 10 frames per second of unscaled time.
class AdsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.setScene(std::make_unique<Scene>("AdsTest"));
        auto p = std::make_unique<HouseAdProvider>();
        p->setLoadDelay(0.5f);
        house = p.get();
        setProvider(std::move(p));
    }
    void TearDown() override { setProvider(nullptr); }
    void step(double seconds) {
        // One frame is 0.1 s, and the added 0.5 rounds to the nearest frame: step(0.6) runs 6
        // frames.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) rt.runFrame(0.1f);
    }
    SceneObject* overlay() { return rt.scene().find("HouseAd"); }

    Runtime rt;
    HouseAdProvider* house = nullptr;
};

TEST_F(AdsTest, LoadCompletesAfterTheDelayOfUnscaledTime) {
    rt.setTimeScale(0);  // a paused game still loads its ads
    InterstitialAd ad("unit");
    int loadedCalls = 0;
    ad.setOnLoaded([&] { ++loadedCalls; });
    ad.loadAd(AdRequestBuilder().addTestDevice("SIMULATOR").build());
    EXPECT_EQ(ad.slot().state, AdState::Loading);
    // Four frames stop short of the 0.5 s delay; two more reach 0.6 s, a frame past it.
    step(0.4);
    EXPECT_FALSE(ad.isLoaded());
    step(0.2);
    EXPECT_TRUE(ad.isLoaded());
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_EQ(ad.slot().request.testDevices, std::vector<std::string>{"SIMULATOR"});
}

TEST_F(AdsTest, ShowWithNothingLoadedDoesNothing) {
    InterstitialAd never("unit");
    never.show();
    InterstitialAd loading("unit");
    loading.loadAd({});
    loading.show();
    step(0.1);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_FALSE(adShowing());
    // The refused show leaves the running load alone.
    EXPECT_EQ(loading.slot().state, AdState::Loading);
}

TEST_F(AdsTest, ShownAdStaysUntilClosedByItsButtonOrByTheTestHook) {
    InterstitialAd ad("unit");
    int closed = 0;
    ad.setOnClosed([&] { ++closed; });
    ad.loadAd({});
    step(0.6);
    ad.show();
    // Five seconds on, the overlay must still be up: showing does not time out within that span.
    step(5);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(adShowing());
    SceneObject* close = overlay()->findChild("Close");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(close->getComponent<ui::Button>(), nullptr);
    close->getComponent<ui::Button>()->click();
    step(0.1);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ad.slot().state, AdState::Closed);
    EXPECT_FALSE(closeAdForTests());

    // A closed ad object can be loaded and shown again; this round ends through the test hook.
    ad.loadAd({});
    step(0.6);
    ad.show();
    EXPECT_TRUE(closeAdForTests());
    step(0.1);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(closed, 2);
}

TEST_F(AdsTest, OverlayOutlivesASceneLoad) {
    // loadScene() gets its new scene from this factory; an empty one with the right name is enough
    // here.
    rt.setSceneFactory(
        [](const std::string& name, std::string&) { return std::make_unique<Scene>(name); });
    InterstitialAd ad("unit");
    ad.loadAd({});
    step(0.6);
    ad.show();
    ad.destroy();  // as the ad manager does right after a show
    rt.loadScene("Next");
    step(0.1);
    EXPECT_EQ(rt.activeSceneName(), "Next");
    EXPECT_NE(overlay(), nullptr);
    EXPECT_TRUE(closeAdForTests());
}

TEST_F(AdsTest, RewardEventFiresWhenTheWatchedAdCloses) {
    RewardedAd ad("unit");
    int rewards = 0;
    ad.setOnUserEarnedReward([&](const Reward& r) {
        ++rewards;
        EXPECT_GT(r.amount, 0);
    });
    ad.loadAd({});
    step(0.6);
    ad.show();
    // Showing alone earns nothing; the reward comes with the close, inside closeAdForTests() and
    // with no frame stepped.
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(closeAdForTests());
    EXPECT_EQ(rewards, 1);
}

TEST_F(AdsTest, FailedLoadsReportAndLeaveTheAdUnloaded) {
    house->setFailLoads(true);
    RewardedAd ad("unit");
    std::string reason;
    ad.setOnFailedToLoad([&](const std::string& r) { reason = r; });
    ad.loadAd({});
    step(1);
    EXPECT_EQ(ad.slot().state, AdState::Failed);
    EXPECT_FALSE(reason.empty());
    ad.show();
    EXPECT_FALSE(adShowing());
}

TEST_F(AdsTest, AReloadMakesTheEarlierLoadStaleAndADestroyedAdNeverLoads) {
    house->setLoadDelay(0.5f);
    InterstitialAd ad("unit");
    int loads = 0;
    ad.setOnLoaded([&] { ++loads; });
    ad.loadAd({});
    step(0.3);
    // The first load was due at 0.5 s, this one at 0.3 + 0.5 = 0.8 s. So at 0.6 s the ad must
    // still be unloaded, and at 0.9 s loaded, with one callback in all.
    ad.loadAd({});
    step(0.3);
    EXPECT_FALSE(ad.isLoaded());  // the first load's completion no longer counts
    step(0.3);
    EXPECT_TRUE(ad.isLoaded());
    EXPECT_EQ(loads, 1);

    InterstitialAd gone("unit");
    gone.loadAd({});
    gone.destroy();
    // Twice the load delay, so a completion that ignored destroy() would have changed the state by
    // now.
    step(1);
    EXPECT_EQ(gone.slot().state, AdState::Destroyed);
}

TEST_F(AdsTest, WithAdsSwitchedOffNothingLoadsAndNothingShows) {
    // Replaces the provider from SetUp, so house must not be used from here on.
    setProvider(std::make_unique<NoAdsProvider>());
    bool initialised = false;
    // The callback has to come even with ads off, or code that waits for it would never go on.
    initialize([&] { initialised = true; });
    InterstitialAd interstitial("unit");
    RewardedAd rewarded("unit");
    interstitial.loadAd({});
    rewarded.loadAd({});
    step(30);
    EXPECT_TRUE(initialised);
    EXPECT_FALSE(interstitial.isLoaded());
    EXPECT_FALSE(rewarded.isLoaded());
    interstitial.show();
    rewarded.show();
    EXPECT_FALSE(adShowing());
    EXPECT_EQ(overlay(), nullptr);
}

TEST(AdsBuild, DefaultProviderFollowsTheBuildSwitch) {
    auto p = makeDefaultProvider();
    // Exactly one of the two casts may succeed, chosen by adsBuiltIn(). A null provider would fail
    // a check either way.
    EXPECT_EQ(dynamic_cast<HouseAdProvider*>(p.get()) != nullptr, adsBuiltIn());
    EXPECT_EQ(dynamic_cast<NoAdsProvider*>(p.get()) != nullptr, !adsBuiltIn());
}

}  // namespace
}  // namespace ardun::ads
