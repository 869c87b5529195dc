// Waiting for network results in tests: the main-thread queue is drained until the operation
// completes (bounded, so a hung request fails the test instead of the run).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/routine.hpp"
#include "platform/net/http.hpp"
#include "platform/render/image.hpp"

namespace ardun::testing {

template <class T>
T awaitResult(const AsyncOp<T>& op) {
    for (int i = 0; i < 60000 && !op.done(); ++i) {
        MainThreadQueue::shared()->drain();
        if (!op.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(op.done()) << "the request never completed";
    return op.done() ? op.value() : T{};
}

// Lets every request thread end, so one test's downloads never spill into the next.
inline void awaitNoRequests() {
    for (int i = 0; i < 60000 && net::requestsInFlight() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MainThreadQueue::shared()->drain();
    EXPECT_EQ(net::requestsInFlight(), 0);
}

// A w x h PNG of one colour, as the bytes a server would send.
inline std::string pngBytes(int w, int h, std::uint8_t r = 40, std::uint8_t g = 160,
                            std::uint8_t b = 220) {
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
        image.pixels[i + 3] = 255;
    }
    auto path = std::filesystem::temp_directory_path() /
                ("ardun-test-" + std::to_string(::getpid()) + "-" + std::to_string(w) + "x" +
                 std::to_string(h) + ".png");
    EXPECT_TRUE(writePng(path.string(), image));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove(path);
    return ss.str();
}

// The start of a PNG whose header claims `w` x `h` pixels and that holds no picture data.
inline std::string pngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
    std::string s = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    };
    be32(13);
    s += "IHDR";
    be32(w);
    be32(h);
    s += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    be32(0);                                      // the checksum is not looked at first
    return s;
}

}  // namespace ardun::testing
