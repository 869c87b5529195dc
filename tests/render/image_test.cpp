/*
 * Checks that pictures survive the trip to a PNG file and back, and that textures guard their
 * pixel data. Files are written with writePng and read again both from the path and from bytes in
 * memory, and the pixels must match exactly. The failure tests expect a false or empty result with
 * a message in the caller's string, and nothing stray on disk. Texture differs in that a wrong
 * byte count throws.
 */
#include "platform/render/image.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../small_disk.hpp"
#include "platform/render/texture.hpp"

namespace ardun {
namespace {

// The process id keeps test runs that share the temp folder from overwriting one another's files;
// the name keeps the tests of one run apart.
std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("ardun_render_" + std::to_string(::getpid()) + "_" + name);
}

TEST(Image, PngRoundTripKeepsSizeRowOrderAndPixels) {
    Image img;
    img.width = 3;
    img.height = 2;
    // Four bytes per pixel, rows from the top. The second row has partial alpha and unequal
    // channels, so dropped alpha, premultiplied colour or swapped channels or rows would show up
    // in the comparison.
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

    // The same bytes decoded from memory must give the same picture as loading by path.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto texture = Texture::fromEncoded(bytes, &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->pixels(), img.pixels);
    std::filesystem::remove(path);
}

// On a full disk the write fails, no partial file is left, and an earlier picture at the path
// stays as it was.
TEST(Image, AFullDiskFailsTheWriteAndLeavesNoPartialFile) {
    test::onSmallDisk(64, [](const std::string& dir) {
        Image small{1, 1, {1, 2, 3, 4}};
        const std::string path = dir + "/shot.png";
        std::string error;
        ASSERT_TRUE(writePng(path, small, &error)) << error;
        const auto before = std::filesystem::file_size(path);
        Image big;
        big.width = big.height = 512;
        big.pixels.resize(512 * 512 * 4);
        // Multiplying by a large odd constant and keeping bits 24 to 31 scatters the values (i = 1
        // gives 158, i = 2 gives 60). Noise like this hardly compresses, so the PNG stays near the
        // raw 1 MiB and cannot fit; a plain colour would shrink to almost nothing.
        for (size_t i = 0; i < big.pixels.size(); ++i)
            big.pixels[i] = std::uint8_t(i * 2654435761u >> 24);
        EXPECT_FALSE(writePng(path, big, &error));
        EXPECT_NE(error.find("No space left"), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::file_size(path), before);
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
        EXPECT_EQ(files, 1);
    });
}

TEST(Image, FailuresAreReportedNotHidden) {
    std::string error;
    EXPECT_FALSE(writePng(tempPath("empty.png").string(), Image{}, &error));
    EXPECT_FALSE(error.empty());

    // A 2x2 picture needs 2 x 2 x 4 = 16 bytes and has 3, so writing it would read past the end of
    // the pixels.
    Image bad{2, 2, {1, 2, 3}};
    EXPECT_FALSE(writePng(tempPath("bad.png").string(), bad, &error));

    Image ok{1, 1, {1, 2, 3, 4}};
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", ok, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
    // A folder in the way: refused, and nothing is left beside it.
    const auto folder = tempPath("folder.png");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(writePng(folder.string(), ok, &error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    std::filesystem::remove(folder);
    // The temp folder is shared with other programs, so only names with this run's prefix and the
    // .part ending count as leftovers.
    for (const auto& e : std::filesystem::directory_iterator(folder.parent_path()))
        EXPECT_EQ(e.path().filename().string().find("ardun_render_" + std::to_string(::getpid()) +
                                                    "_folder.png.part"),
                  std::string::npos);

    // Nor is a pipe or device replaced by the picture.
    const auto pipe = tempPath("pipe.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The refusal has to come before the target is opened: opening a pipe for writing normally
    // blocks until somebody reads from it.
    EXPECT_FALSE(writePng(pipe.string(), ok, &error));
    EXPECT_NE(error.find("not a plain file"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    std::filesystem::remove(pipe);

    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(decodeImage(junk, &error));
    EXPECT_FALSE(Texture::fromEncoded({}, &error));
    EXPECT_FALSE(loadImageFile("/nonexistent-dir/x.png", &error));
}

TEST(Texture, PixelCountMustMatchSizeAndUpdatesBumpVersion) {
    // One byte short of 2 x 2 x 4 = 16.
    EXPECT_THROW(Texture(2, 2, TextureFormat::Rgba8, std::vector<std::uint8_t>(15)),
                 std::invalid_argument);
    // An empty buffer does match 0 x 2 pixels, so it is the zero width itself that is refused.
    EXPECT_THROW(Texture(0, 2, TextureFormat::Alpha8, {}), std::invalid_argument);
    // Alpha8 takes one byte per pixel: 4 x 2 = 8.
    Texture atlas(4, 2, TextureFormat::Alpha8, std::vector<std::uint8_t>(8, 0));
    std::uint64_t v = atlas.version();
    atlas.update(std::vector<std::uint8_t>(8, 255));
    EXPECT_GT(atlas.version(), v);
    // The overload with a size may change the dimensions, and later updates are measured against
    // the new 8 x 8 = 64 bytes.
    atlas.update(8, 8, std::vector<std::uint8_t>(64, 1));
    EXPECT_EQ(atlas.width(), 8);
    EXPECT_THROW(atlas.update(std::vector<std::uint8_t>(3)), std::invalid_argument);
    EXPECT_EQ(atlas.pixels().size(), 64u) << "a rejected update leaves the pixels alone";
    // The id belongs to the texture object, not to its pixels, so a copy with equal contents gets
    // a new one.
    Texture copy = atlas;
    EXPECT_NE(copy.id(), atlas.id());
}

}  // namespace
}  // namespace ardun
