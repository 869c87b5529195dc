/*
 * Checks text and picture downloads against a server on the local machine, from clean answers
 * through HTTP errors, oversized bodies, redirects and silence. A table test registers its routes
 * first, then sends one request at a time and waits for the result before comparing it with its
 * row. Download limits are shared by all requests, so the fixture sets a short timeout before a
 * test and puts the old values back afterwards.
 */
#include "platform/net/http.hpp"

#include <gtest/gtest.h>

#include <string>

#include "local_http_server.hpp"
#include "net_wait.hpp"

namespace ardun {
namespace {

using testing::awaitResult;
using testing::HttpReply;
using testing::LocalHttpServer;
using testing::pngBytes;

class HttpTest : public ::testing::Test {
  protected:
    // Builds on a default Limits and changes only the total timeout, so the other limits are at
    // their defaults whatever was set before.
    void SetUp() override {
        saved = net::limits();
        net::Limits l;
        // The server that never answers would otherwise hold each case for 15 s.
        l.totalTimeoutSeconds = 0.5;
        net::setLimits(l);
    }
    void TearDown() override {
        // Requests are waited out before the limits go back, so that none is still running when
        // they change or when the server member is destroyed after TearDown.
        testing::awaitNoRequests();
        net::setLimits(saved);
    }
    net::Limits saved;
    LocalHttpServer server;
};

TEST_F(HttpTest, TextDownloadsSucceedOrFailAsTheyShould) {
    const std::string feed = "<apps><app><a>x</a></app></apps>";
    server.route("/feed.xml", HttpReply::text(feed));
    server.route("/empty", HttpReply::text(""));
    server.route("/404", HttpReply::error(404));
    server.route("/500", HttpReply::error(500));
    server.route("/huge", HttpReply::stream(50u << 20, true));
    server.route("/huge-unannounced", HttpReply::stream(50u << 20, false));
    // The cap on text is inclusive: these 1,048,577 bytes are refused, while the 1,048,576 of
    // /at-cap arrive whole.
    server.route("/just-over-cap", HttpReply::stream((1u << 20) + 1, false));
    server.route("/at-cap", HttpReply::stream(1u << 20, true));
    server.route("/silent", HttpReply::never());
    server.route("/to-file", HttpReply::redirect("file:///etc/passwd"));
    server.route("/to-feed", HttpReply::redirect(server.url("/feed.xml")));
    // Makes /hop0 to /hop5 each point to the next. From /hop0 it takes six redirects to reach
    // /hop6; /hop1-of-5 joins at /hop2 and needs five, so the two sit on either side of the limit.
    for (int i = 0; i < 6; ++i)
        server.route("/hop" + std::to_string(i),
                     HttpReply::redirect(server.url("/hop" + std::to_string(i + 1))));
    server.route("/hop6", HttpReply::text(feed));
    server.route("/hop1-of-5", HttpReply::redirect(server.url("/hop2")));

    struct Case {
        std::string url;
        net::Outcome outcome;
        long status;
        std::string body;
    };
    using O = net::Outcome;
    // The status is kept even when the download fails: an oversized body still reports 200 and a
    // refused redirect 302, while 0 means no answer came, as with /silent or an unsupported
    // scheme. A failed download hands back an empty body, without the part that had arrived.
    const Case cases[] = {
        {server.url("/feed.xml"), O::Success, 200, feed},
        {server.url("/feed.xml?v=2"), O::Success, 200, feed},
        {server.url("/empty"), O::Success, 200, ""},
        {server.url("/at-cap"), O::Success, 200, std::string(1u << 20, 'x')},
        {server.url("/404"), O::HttpError, 404, ""},
        {server.url("/500"), O::HttpError, 500, ""},
        {server.url("/missing"), O::HttpError, 404, ""},
        {server.url("/huge"), O::NetworkError, 200, ""},
        {server.url("/huge-unannounced"), O::NetworkError, 200, ""},
        {server.url("/just-over-cap"), O::NetworkError, 200, ""},
        {server.url("/silent"), O::NetworkError, 0, ""},
        {server.url("/to-file"), O::NetworkError, 302, ""},
        {server.url("/to-feed"), O::Success, 200, feed},
        {server.url("/hop1-of-5"), O::Success, 200, feed},  // five redirects: allowed
        {server.url("/hop0"), O::NetworkError, 302, ""},    // six: one too many
        {"file:///etc/passwd", O::NetworkError, 0, ""},
        {"ftp://127.0.0.1/feed.xml", O::NetworkError, 0, ""},
        {"gopher://127.0.0.1/", O::NetworkError, 0, ""},
        {"", O::NetworkError, 0, ""},
        {"not a url", O::NetworkError, 0, ""},
    };
    for (const Case& c : cases) {
        const net::TextResponse r = awaitResult(net::getText(c.url));
        EXPECT_EQ(r.outcome, c.outcome) << c.url << ": " << r.error;
        EXPECT_EQ(r.status, c.status) << c.url;
        EXPECT_EQ(r.body, c.body) << c.url;
        EXPECT_EQ(r.ok(), c.outcome == O::Success) << c.url;
        EXPECT_EQ(r.error.empty(), r.ok()) << c.url;
    }
    // Only the chain of five reached the end.
    EXPECT_EQ(server.hits("/hop6"), 1);
}

TEST_F(HttpTest, NothingListeningIsANetworkError) {
    int port = 0;
    {
        // Destroyed at the end of this inner scope, before the request is sent, which leaves a
        // port number that was valid but has lost its server.
        LocalHttpServer gone;
        port = gone.port();
    }
    const auto r = awaitResult(net::getText("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_EQ(r.outcome, net::Outcome::NetworkError);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpTest, PicturesAreDecodedOrRefused) {
    server.route("/ok.png", HttpReply::text(pngBytes(320, 180), "image/png"));
    server.route("/square.png", HttpReply::text(pngBytes(4096, 1), "image/png"));
    server.route("/wide.png", HttpReply::text(pngBytes(4097, 1), "image/png"));
    server.route("/tall.png", HttpReply::text(pngBytes(1, 5000), "image/png"));
    // At four bytes a pixel, 60000 by 60000 would need 14.4 billion bytes, so this covers a small
    // body whose header asks for a huge buffer.
    server.route("/claims-huge.png",
                 HttpReply::text(testing::pngHeaderClaiming(60000, 60000), "image/png"));
    server.route("/text.png", HttpReply::text("<html>not a picture</html>", "image/png"));
    server.route("/empty.png", HttpReply::text("", "image/png"));
    // Sixty bytes keep the 8-byte signature and the 25-byte header chunk, so the size can still be
    // read and the damage lies further on.
    server.route("/truncated.png", HttpReply::text(pngBytes(64, 64).substr(0, 60), "image/png"));
    server.route("/404.png", HttpReply::error(404));
    server.route("/500.png", HttpReply::error(500));
    // One byte past 8 MiB ends as NetworkError, not BadContent: the download itself fails, so the
    // bytes are not judged as a picture.
    server.route("/over-cap.png", HttpReply::stream((8u << 20) + 1, false));
    server.route("/silent.png", HttpReply::never());

    struct Case {
        const char* path;
        net::Outcome outcome;
        int width, height;
    };
    using O = net::Outcome;
    const Case cases[] = {
        {"/ok.png", O::Success, 320, 180},         {"/square.png", O::Success, 4096, 1},
        {"/wide.png", O::BadContent, 0, 0},        {"/tall.png", O::BadContent, 0, 0},
        {"/claims-huge.png", O::BadContent, 0, 0}, {"/text.png", O::BadContent, 0, 0},
        {"/empty.png", O::BadContent, 0, 0},       {"/truncated.png", O::BadContent, 0, 0},
        {"/404.png", O::HttpError, 0, 0},          {"/500.png", O::HttpError, 0, 0},
        {"/over-cap.png", O::NetworkError, 0, 0},  {"/silent.png", O::NetworkError, 0, 0},
    };
    for (const Case& c : cases) {
        const net::PictureResponse r = awaitResult(net::getPicture(server.url(c.path)));
        EXPECT_EQ(r.outcome, c.outcome) << c.path << ": " << r.error;
        EXPECT_EQ(r.picture.width, c.width) << c.path;
        EXPECT_EQ(r.picture.height, c.height) << c.path;
        // Four bytes a pixel: /ok.png must give 320 * 180 * 4 = 230400, and a refused picture,
        // with width and height 0, must hold none.
        EXPECT_EQ(r.picture.pixels.size(), std::size_t(c.width) * c.height * 4) << c.path;
    }
    const auto ok = awaitResult(net::getPicture(server.url("/ok.png")));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.picture.at(10, 10)[1], 160);
}

TEST_F(HttpTest, ARequestNobodyAwaitsStopsQuietly) {
    // Given up on while the server is silent: the thread ends and nothing is handed back.
    net::setLimits(net::Limits{});
    server.route("/silent", HttpReply::never());
    { net::getText(server.url("/silent")); }
    testing::awaitNoRequests();
    // Zero hits is fine, as the request may be dropped before it reaches the server; two would
    // mean it was sent again.
    EXPECT_LE(server.hits("/silent"), 1);
}

}  // namespace
}  // namespace ardun
