#include "platform/render/image.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/texture.hpp"

namespace ardun {
namespace {

std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("ardun_render_" + std::to_string(::getpid()) + "_" + name);
}

TEST(Image, PngRoundTripKeepsSizeRowOrderAndPixels) {
    Image img;
    img.width = 3;
    img.height = 2;
    img.pixels = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,   255, 255,  // top row
                  10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
    auto path = tempPath("roundtrip.png");
    std::string error;
    ASSERT_TRUE(writePng(path.string(), img, &error)) << error;

    auto loaded = loadImageFile(path.string(), &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->width, 3);
    EXPECT_EQ(loaded->height, 2);
    EXPECT_EQ(loaded->pixels, img.pixels);

    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto texture = Texture::fromEncoded(bytes, &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->pixels(), img.pixels);
    std::filesystem::remove(path);
}

TEST(Image, FailuresAreReportedNotHidden) {
    std::string error;
    EXPECT_FALSE(writePng(tempPath("empty.png").string(), Image{}, &error));
    EXPECT_FALSE(error.empty());

    Image bad{2, 2, {1, 2, 3}};
    EXPECT_FALSE(writePng(tempPath("bad.png").string(), bad, &error));

    Image ok{1, 1, {1, 2, 3, 4}};
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", ok, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);

    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(decodeImage(junk, &error));
    EXPECT_FALSE(Texture::fromEncoded({}, &error));
    EXPECT_FALSE(loadImageFile("/nonexistent-dir/x.png", &error));
}

TEST(Texture, PixelCountMustMatchSizeAndUpdatesBumpVersion) {
    EXPECT_THROW(Texture(2, 2, TextureFormat::Rgba8, std::vector<std::uint8_t>(15)),
                 std::invalid_argument);
    EXPECT_THROW(Texture(0, 2, TextureFormat::Alpha8, {}), std::invalid_argument);
    Texture atlas(4, 2, TextureFormat::Alpha8, std::vector<std::uint8_t>(8, 0));
    std::uint64_t v = atlas.version();
    atlas.update(std::vector<std::uint8_t>(8, 255));
    EXPECT_GT(atlas.version(), v);
    atlas.update(8, 8, std::vector<std::uint8_t>(64, 1));
    EXPECT_EQ(atlas.width(), 8);
    EXPECT_THROW(atlas.update(std::vector<std::uint8_t>(3)), std::invalid_argument);
    EXPECT_EQ(atlas.pixels().size(), 64u) << "a rejected update leaves the pixels alone";
    Texture copy = atlas;
    EXPECT_NE(copy.id(), atlas.id());
}

}  // namespace
}  // namespace ardun
