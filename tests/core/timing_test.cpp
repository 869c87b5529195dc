/*
 * Steps a Runtime through frames of chosen length and counts what ran: fixed steps, delayed calls,
 * coroutines and scene changes. Time moves only when a test runs a frame, so the counts are exact
 * and don't depend on the machine; the last test, which waits for a real thread, is the exception.
 * Objects come from make(), which puts them live into a scene named "T", and results are read from
 * counters on the components or from the journal that SetUp clears.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "probe.hpp"

using namespace ardun;
using namespace ardun::test;

namespace {

class Stepper : public Component {
  public:
    int fixedSteps = 0;
    int updates = 0;
    static void describe(TypeBuilder<Stepper>&) {}
    void FixedUpdate() override { ++fixedSteps; }
    void Update() override { ++updates; }
};

class Waiter : public Component {
  public:
    std::vector<std::string> seen;
    static void describe(TypeBuilder<Waiter>&) {}
    // Runs up to the first co_await as soon as it is started, then goes on from inside later
    // frames.
    Routine Run() {
        seen.push_back("begin");
        co_await nextFrame();
        seen.push_back("frame");
        co_await waitSeconds(1.0f);
        seen.push_back("second");
    }
    // Has no end of its own, so it stops only when something outside ends it, here the change of
    // scene.
    Routine Forever() {
        for (;;) {
            co_await waitSeconds(0.1f);
            journal().push_back("tick");
        }
    }
};

struct Timing : ::testing::Test {
    Runtime rt;
    void SetUp() override {
        registerProbe();
        registerComponent<Stepper>("Stepper");
        registerComponent<Waiter>("Waiter");
        journal().clear();
    }
    // The scene is made on the first call and shared by later ones. It is already live when the
    // object joins it, so bringToLife has to wake the object. Awake has therefore run by the time
    // the caller can set a field.
    template <class T>
    T& make(const char* name = "o") {
        if (!rt.hasScene()) rt.setScene(std::make_unique<Scene>("T"));
        auto& o = rt.scene().createObject(name);
        auto& c = o.addComponent<T>();
        rt.bringToLife(o);
        return c;
    }
};

TEST_F(Timing, FixedStepsFollowGameTimeAndStopAtTimeScaleZero) {
    auto& s = make<Stepper>();
    frames(rt, 60);  // one second at 60 Hz
    // 50 steps in one second means a fixed step of 0.02 s, independent of the 60 frames.
    EXPECT_EQ(s.fixedSteps, 50);
    EXPECT_EQ(s.updates, 60);
    EXPECT_NEAR(rt.time().timeSinceLevelLoad, 1.0, 1e-5);
    // At scale 0 game time and fixed steps stand still, while Update and unscaled time go on: 90
    // frames at 60 Hz are 1.5 s.
    rt.setTimeScale(0);
    frames(rt, 30);
    EXPECT_EQ(s.fixedSteps, 50);
    EXPECT_EQ(s.updates, 90);
    EXPECT_NEAR(rt.time().timeSinceLevelLoad, 1.0, 1e-5);
    EXPECT_NEAR(rt.time().unscaledTime, 1.5, 1e-4);
    EXPECT_EQ(rt.time().frameCount, 90);
}

TEST_F(Timing, SlowFrameAdvancesGameTimeByAtMostTheCap) {
    auto& s = make<Stepper>();
    // Of the three seconds only 0.1 s is counted, which makes five steps of 0.02 s. This keeps one
    // slow frame from causing a long run of catch-up steps.
    rt.runFrame(3.0f);
    EXPECT_EQ(s.fixedSteps, 5);
    EXPECT_NEAR(rt.time().time, 0.1, 1e-6);
}

TEST_F(Timing, DelayedCallsWaitOnGameTime) {
    auto& p = make<Probe>();
    p.Invoke("Tick", 0.5f);
    EXPECT_TRUE(p.IsInvoking("Tick"));
    // 29 frames reach 0.483 s, short of the 0.5 s delay. The 100 frames at scale 0 add nothing,
    // and the next normal frame brings the time to 0.5 s.
    frames(rt, 29);
    EXPECT_EQ(p.ticks, 0);
    rt.setTimeScale(0);
    frames(rt, 100);
    EXPECT_EQ(p.ticks, 0);
    rt.setTimeScale(1);
    frames(rt, 1);
    EXPECT_EQ(p.ticks, 1);
    EXPECT_FALSE(p.IsInvoking("Tick"));
}

TEST_F(Timing, RepeatingCallsStartAtOnceThenKeepTheirInterval) {
    auto& p = make<Probe>();
    p.InvokeRepeating("Tick", 0, 0.25f);
    frames(rt, 1);
    EXPECT_EQ(p.ticks, 1);
    frames(rt, 59);  // up to t = 1.0: calls at 0, .25, .5, .75, 1.0
    EXPECT_EQ(p.ticks, 5);
    p.CancelInvoke("Tick");
    // Another second would have brought four more calls had the cancel not worked.
    frames(rt, 60);
    EXPECT_EQ(p.ticks, 5);
}

TEST_F(Timing, CancelByNameLeavesOtherNames) {
    auto& p = make<Probe>();
    p.Invoke("Tick", 0.1f);
    p.Invoke("Note", 0.1f);
    p.CancelInvoke("Tick");
    EXPECT_FALSE(p.IsInvoking("Tick"));
    // Without a name the question covers any waiting call, and "Note" is still waiting.
    EXPECT_TRUE(p.IsInvoking());
    frames(rt, 10);
    EXPECT_EQ(p.ticks, 0);
    EXPECT_NE(std::find(journal().begin(), journal().end(), "p.Note"), journal().end());
}

TEST_F(Timing, UnknownMethodIsReportedAndNothingIsScheduled) {
    auto& p = make<Probe>();
    debuglog::setCapture(true, false);
    // Emptied first, so the single line counted below comes from this call.
    debuglog::clear();
    p.Invoke("Nope", 0);
    EXPECT_FALSE(p.IsInvoking());
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_NE(debuglog::lines()[0].find("Probe.Nope"), std::string::npos);
    // The log settings outlive the test, so they are put back for those that follow.
    debuglog::setCapture(false, true);
}

TEST_F(Timing, RoutinesWaitFramesAndGameSeconds) {
    auto& w = make<Waiter>();
    w.StartCoroutine(w.Run());
    EXPECT_EQ(w.seen, (std::vector<std::string>{"begin"}));
    frames(rt, 1);
    EXPECT_EQ(w.seen.size(), 2u);
    rt.setTimeScale(0);
    frames(rt, 120);
    EXPECT_EQ(w.seen.size(), 2u);
    rt.setTimeScale(1);
    // The wait begins in the first frame, at 1/60 s, and so ends near frame 61. These 59 frames
    // reach frame 60, just short of it; the two after that leave one frame to spare for rounding.
    frames(rt, 59);
    EXPECT_EQ(w.seen.size(), 2u);
    frames(rt, 2);
    EXPECT_EQ(w.seen.size(), 3u);
    EXPECT_EQ(rt.runningRoutines(), 0u);
}

TEST_F(Timing, RoutinesAndCallsOfALeftSceneNeverRunAgain) {
    auto& w = make<Waiter>();
    auto& p = make<Probe>("p");
    w.StartCoroutine(w.Forever());
    p.InvokeRepeating("Note", 0.05f, 0.05f);
    // 0.2 s of game time, enough for both the routine and the repeating call to have written
    // something. Without that the silence checked later would prove nothing.
    frames(rt, 12);
    EXPECT_FALSE(journal().empty());
    rt.setSceneFactory(
        [](const std::string& n, std::string&) { return std::make_unique<Scene>(n); });
    rt.loadScene("Next");
    frames(rt, 1);
    EXPECT_EQ(rt.activeSceneName(), "Next");
    // The old scene still gets its updates in the frame that changes scenes, so the journal is
    // cleared after that frame and not before.
    journal().clear();
    frames(rt, 60);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(rt.runningRoutines(), 0u);
    EXPECT_EQ(rt.pendingInvokes(), 0u);
}

TEST_F(Timing, SurvivingObjectsLiveOnAcrossLoads) {
    auto& keep = make<Probe>("keep");
    keep.label = "keep";
    make<Probe>("drop").label = "drop";
    rt.dontDestroyOnLoad(keep.gameObject());
    rt.setSceneFactory(
        [](const std::string& n, std::string&) { return std::make_unique<Scene>(n); });
    frames(rt, 1);
    journal().clear();
    rt.loadScene("Next");
    frames(rt, 1);
    // Both objects still update in the frame of the load, then only the one left behind is
    // disabled and destroyed. The survivor gets no callbacks for the move, not even a second
    // Awake.
    EXPECT_EQ(journal(), (std::vector<std::string>{"keep.Update", "drop.Update", "drop.OnDisable",
                                                   "drop.OnDestroy"}));
    journal().clear();
    frames(rt, 1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"keep.Update"}));
    EXPECT_EQ(rt.scene().find("keep"), &keep.gameObject());
}

TEST_F(Timing, FailedLoadKeepsTheCurrentScene) {
    make<Probe>();
    // A factory reports failure by returning null and setting the text, which lastLoadError then
    // gives back.
    rt.setSceneFactory([](const std::string&, std::string& e) -> std::unique_ptr<Scene> {
        e = "broken";
        return nullptr;
    });
    debuglog::setCapture(true, false);
    rt.loadScene("Bad");
    frames(rt, 1);
    EXPECT_EQ(rt.activeSceneName(), "T");
    EXPECT_EQ(rt.lastLoadError(), "broken");
    debuglog::setCapture(false, true);
}

TEST_F(Timing, FailedLoadFallsBackOnceToTheFallbackScene) {
    make<Probe>();
    bool homeBroken = false;
    // The flag is captured by reference, so setting it later makes the same factory refuse "Home"
    // as well.
    rt.setSceneFactory([&](const std::string& name, std::string& e) -> std::unique_ptr<Scene> {
        if (name == "Home" && !homeBroken) return std::make_unique<Scene>("Home");
        e = "no scene named \"" + name + "\"";
        return nullptr;
    });
    rt.setFallbackScene("Home");
    debuglog::setCapture(true, false);
    debuglog::clear();
    rt.loadScene("Level17");
    frames(rt, 1);
    EXPECT_EQ(rt.activeSceneName(), "Home");
    EXPECT_EQ(rt.lastFailedScene(), "Level17");
    // One line tells both the failure and the replacement, and lastFailedScene keeps the name that
    // was asked for, not the one loaded.
    EXPECT_EQ(debuglog::lines(),
              (std::vector<std::string>{"Cannot load scene \"Level17\": no scene named "
                                        "\"Level17\"; loading \"Home\" instead"}));
    // A fallback that cannot load either leaves the current scene.
    homeBroken = true;
    rt.loadScene("Level18");
    frames(rt, 1);
    EXPECT_EQ(rt.activeSceneName(), "Home");
    debuglog::setCapture(false, true);
}

TEST_F(Timing, WorkFromAnotherThreadResumesTheRoutineOnTheMainThread) {
    struct Fetcher : Component {
        static void describe(TypeBuilder<Fetcher>&) {}
        int result = 0;
        std::thread::id resumedOn;
        Routine Run() {
            // Kept in a local because its value is read after the wait is over.
            auto op = runAsync<int>([] { return 42; });
            co_await op;
            result = op.value();
            resumedOn = std::this_thread::get_id();
        }
    };
    registerComponent<Fetcher>("Fetcher");
    auto& f = make<Fetcher>();
    f.StartCoroutine(f.Run());
    // The work takes real time, so frames are run with short sleeps between them, 200 at most, so
    // that a lost result fails the test instead of hanging it. Zero stands for "not yet", which
    // works because the answer is 42.
    for (int i = 0; i < 200 && f.result == 0; ++i) {
        frames(rt, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(f.result, 42);
    // The routine must go on within runFrame, and so on the thread that runs the frames, where it
    // may touch scene objects.
    EXPECT_EQ(f.resumedOn, std::this_thread::get_id());
}

}  // namespace
