/*
 * Checks which addresses openUrl passes on and which it turns away. The fixture swaps in an opener
 * that only records, and captures the log: an accepted address lands in the record without a log
 * line, a refused one is logged and not recorded.
 */
#include "platform/services/url_opener.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.hpp"

namespace ardun {
namespace {

class UrlOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setUrlOpenerForTests([this](const std::string& url) { opened.push_back(url); });
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        // The opener captures this fixture, so it has to go before the fixture does.
        setUrlOpenerForTests(nullptr);
        debuglog::setCapture(false, true);
    }
    std::vector<std::string> opened;
};

TEST_F(UrlOpenerTest, WebAddressesReachTheOpenerUnchanged) {
    const std::string store = "https://play.google.com/store/apps/details?id=com.a.b&x=1;y";
    EXPECT_TRUE(openUrl(store));
    // The scheme is matched regardless of case, and the address is passed on without being
    // lowercased.
    EXPECT_TRUE(openUrl("HTTP://example.com/"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], store);
    EXPECT_EQ(opened[1], "HTTP://example.com/");
    EXPECT_TRUE(debuglog::lines().empty());
}

TEST_F(UrlOpenerTest, OtherAddressesAreRefusedWithALogLine) {
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "not a url at all",
        "",
        "https://",
        "https:///path-without-host",
        "ftp://example.com/",
        "https://example.com/a b",
        "https://example.com/\n--help",
        "-https://example.com",
        "market://details?id=com.a.b",
        "https://example.com/`reboot`",
        "https://example.com/a|b",
        "https://example.com/<script>",
    };
    for (const char* url : refused) {
        debuglog::clear();
        EXPECT_FALSE(openUrl(url)) << url;
        // An assertion rather than an expectation, since the checks below index the first line.
        ASSERT_EQ(debuglog::lines().size(), 1u) << url;
        EXPECT_NE(debuglog::lines()[0].find("refused"), std::string::npos) << url;
        // Whatever the address holds, it stays one log line.
        EXPECT_EQ(debuglog::lines()[0].find('\n'), std::string::npos) << url;
    }
    // The record is not cleared between addresses, so one check covers them all.
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace ardun
