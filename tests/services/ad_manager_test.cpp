/*
 * Checks the game's ad manager by running small test scenes and counting the load requests that
 * reach a house-ad provider. SetUp installs that provider and keeps a raw pointer to it, start()
 * brings the game up on a scene, and the tests then press scene buttons or call the manager
 * directly. Loads and retries advance with stepped frames, through wait() and stepFrames().
 * Whatever must shape the first requests, such as failing loads, has to be set before start(),
 * because the manager asks for its ads while the scene comes up.
 */
#include "services/ad_manager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/house_ad_provider.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/ui.hpp"
#include "services/services.hpp"

namespace ardun {
namespace {

constexpr float kLoadDelay = 0.5f;

// Runs the game headless on the test scenes with a house-ad provider that loads in 0.5 s.
class AdManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::registerUiComponents();
        registerServicesComponents();
        auto p = std::make_unique<ads::HouseAdProvider>();
        p->setLoadDelay(kLoadDelay);
        // The pointer is taken before the move, since p is null afterwards; it is usable while the
        // provider stays installed.
        house = p.get();
        ads::setProvider(std::move(p));
    }
    void TearDown() override {
        // The game goes first, while the provider its ads were requested from is still installed.
        app.reset();
        ads::setProvider(nullptr);
        setUrlOpenerForTests(nullptr);
    }
    void start(const std::string& scene) {
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA "/tests/services/data";
        app = std::make_unique<GameApp>(o);
        std::string err;
        ASSERT_TRUE(app->start(err)) << err;
        app->stepFrames(1);
    }
    Runtime& rt() { return app->runtime(); }
    // Ads count unscaled time: frames of the 60 Hz virtual clock, whatever the time scale.
    void wait(double seconds) { app->stepFrames(static_cast<long>(seconds * 60 + 0.5)); }
    void press(const std::string& name) {
        SceneObject* o = rt().scene().find("Canvas/" + name);
        ASSERT_NE(o, nullptr) << name;
        o->getComponent<ui::Button>()->click();
    }
    bool overlayShown() { return rt().scene().find("HouseAd") != nullptr; }

    std::unique_ptr<GameApp> app;
    ads::HouseAdProvider* house = nullptr;
};

TEST_F(AdManagerTest, FirstManagerSurvivesSceneLoadsAndLaterOnesGoAway) {
    start("AdsFirst");
    AdManager* first = AdManager::Instance();
    ASSERT_NE(first, nullptr);
    rt().loadScene("AdsSecond");
    app->stepFrames(2);
    EXPECT_EQ(rt().activeSceneName(), "AdsSecond");
    auto managers = rt().scene().findObjectsOfType<AdManager>();
    ASSERT_EQ(managers.size(), 1u);
    // Same pointer and same package name: the survivor is the first scene's own manager, not
    // another that took its place.
    EXPECT_EQ(managers[0], first);
    EXPECT_EQ(AdManager::Instance(), first);
    EXPECT_EQ(first->PackageName, "com.first.app");
    // An object with KeepAcrossScenes came along, children and all; the rest of the first
    // scene did not.
    EXPECT_NE(rt().scene().find("Music/Track"), nullptr);
    EXPECT_EQ(rt().scene().find("InterstitialButton"), nullptr);
}

TEST_F(AdManagerTest, KeepsBothAdsLoadedAndRequestsTheNextAfterEachShow) {
    start("AdsFirst");
    AdManager* m = AdManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(house->loadsStarted(), 2);
    EXPECT_EQ(m->_interstitialView->slot().unitId, "first-interstitial");
    EXPECT_EQ(m->_rewardedView->slot().unitId, "first-rewarded");

    // Shown before the first load finished: no ad, and no new request.
    m->ShowInterstitial();
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(house->loadsStarted(), 2);

    wait(kLoadDelay + 0.1);
    ASSERT_TRUE(m->_interstitialView->isLoaded());
    press("InterstitialButton");
    app->stepFrames(1);
    EXPECT_TRUE(overlayShown());
    // Two requests at start plus the one that replaces the ad just shown.
    EXPECT_EQ(house->loadsStarted(), 3);
    // The second show in a row finds the fresh request still loading.
    m->ShowInterstitial();
    EXPECT_EQ(house->loadsStarted(), 3);
    // Closed here so that adShowing() below can only be speaking of the rewarded ad.
    EXPECT_TRUE(ads::closeAdForTests());

    press("RewardedButton");
    EXPECT_EQ(house->loadsStarted(), 4);
    EXPECT_TRUE(ads::adShowing());
    EXPECT_TRUE(ads::closeAdForTests());
}

TEST_F(AdManagerTest, RequestsNameTheTestDevicesOnlyInTestMode) {
    start("AdsFirst");
    AdManager* m = AdManager::Instance();
    ASSERT_NE(m, nullptr);
    std::vector<std::string> devices = m->BuildAdRequest().testDevices;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], "SIMULATOR");
    EXPECT_EQ(devices[1], settings::get("TestDeviceId"));
    EXPECT_EQ(devices[1].size(), 32u);
    // The flag is read when a request is built, so clearing it empties the very next list.
    m->_testMode = false;
    EXPECT_TRUE(m->BuildAdRequest().testDevices.empty());
}

TEST_F(AdManagerTest, FailedLoadIsRequestedAgainWithAGrowingDelay) {
    house->setFailLoads(true);
    start("AdsFirst");
    AdManager* m = AdManager::Instance();
    ASSERT_NE(m, nullptr);
    rt().setTimeScale(0);  // retries wait on unscaled time: a paused race still gets ads
    // The load fails at 0.5 s; the 0.05 s on top is 3 frames of slack, which the rounds of the
    // loop below carry along.
    wait(kLoadDelay + 0.05);
    EXPECT_FLOAT_EQ(m->retryDelay(ads::AdKind::Interstitial), 2);
    EXPECT_FLOAT_EQ(m->retryDelay(ads::AdKind::Rewarded), 2);
    int loads = house->loadsStarted();

    // Each failure doubles the wait from 2 s up to a ceiling of 60: after 32 comes 60, not 64, and
    // it stays there.
    const float expected[] = {4, 8, 16, 32, 60, 60};
    for (float next : expected) {
        // First round: 1.95 s after the failure nothing new has been requested, at 2.05 s both
        // kinds have retried, and 0.5 s later the retry has failed too and the delay reads 4.
        wait(m->retryDelay(ads::AdKind::Interstitial) - 0.1);
        EXPECT_EQ(house->loadsStarted(), loads) << "retried early before " << next;
        wait(0.1);
        EXPECT_EQ(house->loadsStarted(), loads + 2) << "no retry before " << next;
        loads = house->loadsStarted();
        wait(kLoadDelay);
        EXPECT_FLOAT_EQ(m->retryDelay(ads::AdKind::Interstitial), next);
    }

    house->setFailLoads(false);
    // Covers the last 60 s wait and the load after it; a success puts the delay back to 0.
    wait(60 + kLoadDelay + 0.1);
    EXPECT_TRUE(m->_interstitialView->isLoaded());
    EXPECT_TRUE(m->_rewardedView->isLoaded());
    EXPECT_EQ(m->retryDelay(ads::AdKind::Interstitial), 0);
}

TEST_F(AdManagerTest, RewardedViewIsSubscribedToTheRewardEvent) {
    start("AdsFirst");
    AdManager* m = AdManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(static_cast<bool>(m->_rewardedView->slot().onEarnedReward));
    wait(kLoadDelay + 0.1);
    m->ShowRewarded();
    // The shown ad is kept until closed, so its reward event still reaches the manager.
    EXPECT_TRUE(ads::closeAdForTests());
    EXPECT_FALSE(ads::adShowing());
}

TEST_F(AdManagerTest, RateUsOpensTheStorePageOfThePackage) {
    std::vector<std::string> opened;
    setUrlOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    start("AdsFirst");
    AdManager::Instance()->RateUS();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], settings::get("RateUsUrlPrefix") + "com.first.app");
    EXPECT_NE(opened[0].find("/store/apps/details?id=com.first.app"), std::string::npos);
}

TEST_F(AdManagerTest, AdButtonsWithoutAnyManagerDoNothing) {
    start("NoAds");
    EXPECT_EQ(AdManager::Instance(), nullptr);
    press("InterstitialButton");
    press("RewardedButton");
    app->stepFrames(2);
    EXPECT_FALSE(overlayShown());
    // Without a manager there is no first request either, and the presses start none.
    EXPECT_EQ(house->loadsStarted(), 0);
}

}  // namespace
}  // namespace ardun
