/*
 * Runs the splash scene headless against a local HTTP server and checks when it makes promotion
 * buttons, when it gives up and what it logs. A test routes a feed and its pictures, calls start
 * or startWithFeed, then steps frames with stepUntil until an entry, a log line or a scene change
 * appears. The scene factory that start installs notes how many entries existed when the splash
 * asked for its successor. The ad provider, URL opener, log capture and network limits outlive a
 * single app, so SetUp replaces them and TearDown resets them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.hpp"
#include "local_http_server.hpp"
#include "net_wait.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/net/http.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/house_ad_provider.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/ui.hpp"
#include "services/ad_manager.hpp"
#include "services/promo_app.hpp"
#include "services/services.hpp"
#include "services/xml_menu.hpp"

namespace ardun {
namespace {

using testing::HttpReply;

// Entries go in unescaped, so a bare "&" in a link reaches the feed parser exactly as the test
// wrote it.
std::string feedOf(const std::vector<std::string>& entries) {
    std::string s = "<?xml version=\"1.0\"?>\n<apps>\n";
    for (auto& e : entries) s += "  <app>" + e + "</app>\n";
    return s + "</apps>\n";
}

// The flag is text rather than a bool so that tests can pass values such as " 1", "yes" or an
// empty string.
std::string entry(const std::string& link, const std::string& picture, const std::string& flag) {
    return "<link>" + link + "</link><image>" + picture + "</image><show>" + flag + "</show>";
}

// The game's own splash scene, run headless against a feed served on 127.0.0.1. Every
// other scene loads as an empty stand-in, so a test sees when the splash moves on and how
// many entries it had made by then.
class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::registerUiComponents();
        registerServicesComponents();
        ads::setProvider(std::make_unique<ads::HouseAdProvider>());
        setUrlOpenerForTests([this](const std::string& url) { opened.push_back(url); });
        debuglog::setCapture(true, false);
        debuglog::clear();
        // The limits in force have to be read before they are replaced, since TearDown restores
        // them from this copy.
        saved = net::limits();
        net::Limits l;
        // Half a second in total lets the replies that never come fail quickly, well inside the
        // time stepUntil allows.
        l.totalTimeoutSeconds = 0.5;
        net::setLimits(l);
        server.route("/a.png", HttpReply::text(testing::pngBytes(440, 248), "image/png"));
        // The 200 ends up in the first pixel byte, by which a test recognises this picture once it
        // is on a button.
        server.route("/b.png", HttpReply::text(testing::pngBytes(440, 248, 200), "image/png"));
    }
    // The app goes first and its requests are waited for while the short limits still hold. The
    // opener captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override {
        app.reset();
        testing::awaitNoRequests();
        net::setLimits(saved);
        ads::setProvider(nullptr);
        setUrlOpenerForTests(nullptr);
        debuglog::setCapture(false, true);
    }

    // May be called repeatedly in one test: the previous app is dropped and its requests finish
    // before the log and the records are cleared, so nothing from an earlier case counts in the
    // next one. Routes the feed needs must be set up before the call.
    void start(const std::string& feedUrl) {
        app.reset();
        testing::awaitNoRequests();
        debuglog::clear();
        opened.clear();
        entriesWhenLeft = -1;
        AppOptions o;
        o.headless = true;
        o.scene = "Splash";
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        o.feedUrl = feedUrl;
        app = std::make_unique<GameApp>(o);
        std::string err;
        ASSERT_TRUE(app->start(err)) << err;
        SceneLoader& loader = app->loader();
        // Installed after the app has started, so the first splash is already loaded by then and
        // this sees the scene changes that follow.
        app->runtime().setSceneFactory([this, &loader](const std::string& name, std::string&) {
            std::vector<SceneLoadError> errors;
            if (name == "Splash") return loader.loadScene(name, errors);
            // Counted here because the splash is still the active scene while its successor is
            // being made; afterwards entries() would return an empty list.
            entriesWhenLeft = static_cast<int>(entries().size());
            return std::make_unique<Scene>(name);
        });
    }
    void serveFeed(const std::string& feed) { server.route("/Apps.xml", HttpReply::text(feed)); }
    void startWithFeed(const std::string& feed) {
        serveFeed(feed);
        start(server.url("/Apps.xml"));
    }

    Runtime& rt() { return app->runtime(); }
    bool left() { return rt().activeSceneName() != "Splash"; }
    // Buttons in child order, which the tests compare with feed order. The list is empty once the
    // splash is no longer active, and the pointers belong to the scene, so they must not be kept
    // past a scene change.
    std::vector<PromoApp*> entries() {
        std::vector<PromoApp*> out;
        if (rt().hasScene() && rt().activeSceneName() == "Splash")
            if (SceneObject* apps = rt().scene().find("Canvas/MenuAd/Panel/Apps"))
                for (auto* c : apps->children())
                    if (auto* p = c->getComponent<PromoApp>()) out.push_back(p);
        return out;
    }
    // The promotion panel and its close button start out inactive, so the search has to include
    // inactive objects.
    SceneObject* object(const std::string& name) {
        return rt().scene().findIncludingInactive(name);
    }
    // Steps frames until `done` holds; downloads finish in real time, so each frame waits a
    // moment for them. Bounded: a splash that hangs fails the test.
    bool stepUntil(const std::function<bool()>& done) {
        // With a request in flight each pass sleeps at least 0.5 ms, so 20000 passes give at least
        // 10 seconds of real time against a request limit of 0.5 seconds. With none in flight the
        // frames run without sleeping, which keeps waits on game time short.
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            app->stepFrames(1);
            if (net::requestsInFlight() > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // One last check, as the final step may have been the one that made the condition true.
        return done();
    }
    bool logged(const std::string& line) {
        for (auto& l : debuglog::lines())
            if (l == line) return true;
        return false;
    }
    // Searching backwards from position 0 can only match at the start of the line, so this is a
    // prefix test.
    bool loggedStartingWith(const std::string& start) {
        for (auto& l : debuglog::lines())
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }

    testing::LocalHttpServer server;
    net::Limits saved;
    std::unique_ptr<GameApp> app;
    std::vector<std::string> opened;
    // -1 until the splash asks for another scene; 0 means that it left without having made a
    // button.
    int entriesWhenLeft = -1;
};

// Follows a promotion from the hidden panel to the next scene. The panel appears with the first
// entry while the second is still to come, and the close button is timed from that first entry.
TEST_F(SplashTest, TwoShownEntriesMakeTwoButtonsInFeedOrderAndTheCloseButtonFollows) {
    startWithFeed(feedOf({entry("https://store.example/a", server.url("/a.png"), "1"),
                          entry("https://store.example/b", server.url("/b.png"), "1")}));
    SceneObject* panel = object("MenuAd");
    SceneObject* close = object("Close");
    ASSERT_TRUE(panel && close);
    EXPECT_FALSE(panel->activeSelf());

    ASSERT_TRUE(stepUntil([&] { return entries().size() == 1; }));
    const double firstShown = rt().time().time;
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(close->activeSelf());
    ASSERT_TRUE(stepUntil([&] { return entries().size() == 2; }));
    auto e = entries();
    EXPECT_EQ(e[0]->_url, "https://store.example/a");
    EXPECT_EQ(e[1]->_url, "https://store.example/b");
    ASSERT_TRUE(e[0]->_image && e[0]->_image->texture);
    EXPECT_EQ(e[0]->_image->texture->width(), 440);
    EXPECT_EQ(e[1]->_image->texture->pixels()[0], 200);
    // Laid out side by side in the panel, in feed order.
    EXPECT_LT(e[0]->gameObject().getComponent<ui::UIRect>()->screenRect().x,
              e[1]->gameObject().getComponent<ui::UIRect>()->screenRect().x);
    ASSERT_TRUE(stepUntil([&] { return logged("Loading Menu Ad"); }));
    EXPECT_TRUE(logged("menuadnum1"));

    // These two waits bracket a delay of about four seconds: if the first entry is seen at 1.0,
    // the close button must still be hidden at 4.9 and be showing by 5.05.
    ASSERT_TRUE(stepUntil([&] { return rt().time().time >= firstShown + 3.9; }));
    EXPECT_FALSE(close->activeSelf());
    ASSERT_TRUE(stepUntil([&] { return rt().time().time >= firstShown + 4.05; }));
    EXPECT_TRUE(close->activeSelf());
    EXPECT_FALSE(left());

    // An entry opens its link and the splash stays; the close button moves on.
    e[1]->getComponent<ui::Button>()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/b"});
    app->stepFrames(1);
    EXPECT_FALSE(left());
    ASSERT_TRUE(ui::pressButtonByName(rt().scene(), "Close"));
    // The panel hides within the press itself, whereas the scene changes only when the next frame
    // is stepped.
    EXPECT_FALSE(panel->activeSelf());
    app->stepFrames(1);
    EXPECT_EQ(rt().activeSceneName(), rt().buildList()[1]);
}

// One step to the right followed by Return opens the second link, so the focus has to begin on the
// first entry.
TEST_F(SplashTest, TheKeyboardOpensEntriesAndClosesOnceTheCloseButtonShows) {
    startWithFeed(feedOf({entry("https://store.example/a", server.url("/a.png"), "1"),
                          entry("https://store.example/b", server.url("/b.png"), "1")}));
    ASSERT_TRUE(stepUntil([&] { return logged("Loading Menu Ad"); }));
    auto tap = [&](Key k) {
        app->input().pressKey(k);
        app->stepFrames(1);
        app->input().releaseKey(k);
        app->stepFrames(1);
    };
    tap(Key::Escape);  // too early: the close button has not shown
    EXPECT_FALSE(left());
    tap(Key::Right);
    tap(Key::Return);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/b"});
    // The first entry appeared before the log line waited for above, so four more seconds are
    // enough for the close button to show.
    app->stepSeconds(4);
    tap(Key::Escape);
    app->stepFrames(1);
    EXPECT_TRUE(left());
}

// Only a flag of exactly "1" shows an entry. With flags "1", "0" one picture is fetched and one
// button made, then the second entry sends the splash on; with "0", "1" the second entry is not
// reached, so nothing is fetched.
TEST_F(SplashTest, TheFirstSwitchedOffEntryEndsThePromotion) {
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        int pictures;  // picture requests made
        int entries;   // buttons made before the splash moved on
    };
    const Case cases[] = {
        {"shown, then off", {"1", "0"}, 1, 1},
        {"only entry off", {"0"}, 0, 0},
        {"off before a shown one", {"0", "1"}, 0, 0},
        {"space before the digit", {" 1"}, 0, 0},
        {"space after the digit", {"1 "}, 0, 0},
        {"empty flag", {""}, 0, 0},
        {"other text", {"yes"}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> items;
        for (auto& f : c.flags)
            items.push_back(entry("https://store.example/x", server.url("/a.png"), f));
        // The server keeps counting across the cases, so each one compares against the count from
        // before its own run.
        const int before = server.hits("/a.png");
        startWithFeed(feedOf(items));
        ASSERT_TRUE(stepUntil([&] { return left(); })) << c.what;
        EXPECT_EQ(server.hits("/a.png") - before, c.pictures) << c.what;
        EXPECT_EQ(entriesWhenLeft, c.entries) << c.what;
        EXPECT_TRUE(logged("menuadnum" + c.flags[0])) << c.what;
        EXPECT_FALSE(logged("Loading Menu Ad")) << c.what;
        // A switched-off entry is a normal end of the promotion, not a failure, so it must not log
        // an error.
        EXPECT_FALSE(logged("error")) << c.what;
    }
}

// Whatever goes wrong with the feed or a picture, the splash has to reach the second scene of the
// build list, with no button made and a line in the log giving the reason.
TEST_F(SplashTest, EveryFailureMovesOnToTheNextScene) {
    server.route("/404", HttpReply::error(404));
    server.route("/500", HttpReply::error(500));
    // 50u << 20 is 52,428,800 bytes. The last argument says whether the size is announced; here it
    // is not, so the limit has to act while data arrives.
    server.route("/huge", HttpReply::stream(50u << 20, false));
    server.route("/silent", HttpReply::never());
    server.route("/to-file", HttpReply::redirect("file:///etc/passwd"));
    server.route("/text.png", HttpReply::text("plain words", "image/png"));
    // The header claims 3.6 billion pixels, which must be turned down as an error like any other
    // bad picture.
    server.route("/claims-huge.png",
                 HttpReply::text(testing::pngHeaderClaiming(60000, 60000), "image/png"));
    // The feed is well formed and its entry switched on, so only the picture can make the case
    // fail.
    auto oneEntry = [&](const std::string& picture) {
        return HttpReply::text(feedOf({entry("https://store.example/x", picture, "1")}));
    };
    struct Case {
        const char* what;
        HttpReply feed;
        const char* log;  // the line the splash leaves, or the start of it
    };
    const Case cases[] = {
        {"feed 404", HttpReply::error(404), "error"},
        {"feed 500", HttpReply::error(500), "error"},
        {"feed of 50 MB", HttpReply::stream(50u << 20, false), "error"},
        {"feed of 50 MB, announced", HttpReply::stream(50u << 20, true), "error"},
        {"feed never answers", HttpReply::never(), "error"},
        {"feed redirects to a file", HttpReply::redirect("file:///etc/passwd"), "error"},
        {"picture 404", oneEntry(server.url("/404")), "error"},
        {"picture 500", oneEntry(server.url("/500")), "error"},
        {"picture of 50 MB", oneEntry(server.url("/huge")), "error"},
        {"picture never answers", oneEntry(server.url("/silent")), "error"},
        {"picture redirects to a file", oneEntry(server.url("/to-file")), "error"},
        {"picture address is a file", oneEntry("file:///etc/passwd"), "error"},
        {"picture is not an image", oneEntry(server.url("/text.png")), "error"},
        {"picture claims 60000x60000", oneEntry(server.url("/claims-huge.png")), "error"},
        {"malformed XML", HttpReply::text("<apps><app><a>1</a>"), "The feed is not XML"},
        {"empty body", HttpReply::text(""), "The feed is not XML"},
        {"no entries", HttpReply::text("<apps><other/></apps>"), "The feed lists no apps"},
        {"apps not under apps", HttpReply::text("<root><app><a/><b/><c>1</c></app></root>"),
         "The feed lists no apps"},
        {"two parts only", HttpReply::text("<apps><app><a>x</a><b>y</b></app></apps>"),
         "Feed entry 1 has fewer than three parts"},
    };
    for (const Case& c : cases) {
        server.route("/Apps.xml", c.feed);
        start(server.url("/Apps.xml"));
        ASSERT_TRUE(stepUntil([&] { return left(); })) << c.what;
        EXPECT_TRUE(loggedStartingWith(c.log)) << c.what;
        // Zero rather than -1 also proves that the scene change came through the factory.
        EXPECT_EQ(entriesWhenLeft, 0) << c.what;
        EXPECT_FALSE(logged("Loading Menu Ad")) << c.what;
        EXPECT_EQ(rt().activeSceneName(), rt().buildList()[1]) << c.what;
    }
}

// The request must still be open when the key goes down, hence only five frames. A timeout would
// leave the splash as well, so the log line is what shows that the key did it.
TEST_F(SplashTest, TheBackKeyGoesOnWhileTheFeedIsOnItsWay) {
    server.route("/silent", HttpReply::never());
    for (bool pad : {false, true}) {
        start(server.url("/silent"));
        app->stepFrames(5);
        ASSERT_FALSE(left());
        if (pad)
            app->input().pressPadButton(PadButton::B);
        else
            app->input().pressKey(Key::Escape);
        app->stepFrames(2);
        EXPECT_TRUE(left()) << pad;
        EXPECT_TRUE(logged("Promotion skipped while waiting")) << pad;
    }
}

TEST_F(SplashTest, NoFeedAddressMovesOnAtOnceWithOneLine) {
    start("");
    app->stepFrames(1);
    EXPECT_TRUE(left());
    // start() clears the log before the app comes up, so the single line allowed here covers the
    // whole start-up.
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_NE(debuglog::lines()[0].find("FeedUrl"), std::string::npos);
    EXPECT_EQ(net::requestsInFlight(), 0);
}

// Unsuitable links still get their buttons; the refusal comes when one is pressed. Seven such
// links plus one web address make eight entries.
TEST_F(SplashTest, LinksThatAreNotWebAddressesAreRefusedOnPress) {
    const std::string links[] = {
        "market://details?id=com.a.b",    "file:///etc/passwd",        "javascript:alert(1)",
        "https://store.example/`reboot`", "https://store.example/a|b", "https://store.example/a b",
        "-https://store.example/",
    };
    std::vector<std::string> items;
    for (auto& l : links) items.push_back(entry(l, server.url("/a.png"), "1"));
    items.push_back(entry("https://store.example/x?id=a;b&c=$(id)", server.url("/a.png"), "1"));
    startWithFeed(feedOf(items));
    ASSERT_TRUE(stepUntil([&] { return logged("Loading Menu Ad"); }));
    auto e = entries();
    ASSERT_EQ(e.size(), std::size(links) + 1);
    for (size_t i = 0; i < std::size(links); ++i) {
        // Cleared before each press, so the one line found belongs to this link.
        debuglog::clear();
        e[i]->getComponent<ui::Button>()->click();
        ASSERT_EQ(debuglog::lines().size(), 1u) << links[i];
        EXPECT_NE(debuglog::lines()[0].find("refused"), std::string::npos) << links[i];
    }
    EXPECT_TRUE(opened.empty());
    // A web address with characters a shell would act on goes on as one plain argument.
    e.back()->getComponent<ui::Button>()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/x?id=a;b&c=$(id)"});
    EXPECT_FALSE(left());
}

// The real start-up: build index 0 is the splash, whose advertising manager comes along
// through the loading screen to the main menu.
TEST_F(SplashTest, StartUpGoesThroughTheSplashAndTheLoadingScreenToTheMenu) {
    // Does not use start(), because that names the scene and swaps the later ones for empty
    // scenes, while this test needs the real ones. The switched-off entry makes the splash move on
    // by itself.
    serveFeed(feedOf({entry("https://store.example/x", server.url("/a.png"), "0")}));
    AppOptions o;
    o.headless = true;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.feedUrl = server.url("/Apps.xml");
    app = std::make_unique<GameApp>(o);
    std::string err;
    ASSERT_TRUE(app->start(err)) << err;
    EXPECT_EQ(rt().buildList()[0], "Splash");
    EXPECT_EQ(rt().activeSceneName(), "Splash");
    AdManager* ads = AdManager::Instance();
    ASSERT_NE(ads, nullptr);
    std::vector<std::string> seen{"Splash"};
    ASSERT_TRUE(stepUntil([&] {
        // Adds a name only when the active scene changes. stepUntil runs this before each frame,
        // so a scene that stays for just one frame is still recorded.
        if (rt().activeSceneName() != seen.back()) seen.push_back(rt().activeSceneName());
        return rt().activeSceneName() == "Menu";
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Splash", rt().buildList()[1], "Menu"}));
    // The same pointer as on the splash shows that the manager was carried across both scene
    // changes, not made anew.
    EXPECT_EQ(AdManager::Instance(), ads);
    EXPECT_EQ(rt().scene().findObjectOfType<AdManager>(), ads);
}

}  // namespace
}  // namespace ardun
