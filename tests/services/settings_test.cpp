#include "platform/services/settings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ardun {
namespace {

// A settings file with a number no double holds is refused naming the file and the place;
// one whose number only a float cannot hold gives the caller's fallback for it.
TEST(Settings, NumbersOutOfRangeGiveAMessageOrTheFallback) {
    const std::string fixture =
        std::string(ARDUN_TEST_DATA) + "/tests/fixtures/bad_input/settings_number_overflow.json";
    std::string error;
    EXPECT_FALSE(settings::loadFile(fixture, error));
    EXPECT_EQ(error, fixture +
                         ": malformed JSON at line 9, column 25: number overflow parsing "
                         "'1e999'");

    const std::string path = ::testing::TempDir() + "/settings-1e300.json";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("{\"AdLoadDelaySeconds\": 1e300, \"Other\": -2.5}", f);
    std::fclose(f);
    ASSERT_TRUE(settings::loadFile(path, error)) << error;
    EXPECT_EQ(settings::getFloat("AdLoadDelaySeconds", 1.0f), 1.0f);
    EXPECT_EQ(settings::getFloat("Other", 1.0f), -2.5f);
    std::remove(path.c_str());
    settings::setDataDir(ARDUN_TEST_DATA);  // the shipped settings for the tests after this
}

}  // namespace
}  // namespace ardun
