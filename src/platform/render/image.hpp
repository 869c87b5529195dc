// RGBA8 images in memory: PNG writing for screenshots, decoding of PNG/JPEG/etc.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ardun {

// Rows run top to bottom, four bytes (R, G, B, A) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    // Pixel at (x, y), y counted from the top row.
    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// Writes a PNG file. On failure returns false and, if given, fills `error`.
bool writePng(const std::string& path, const Image& image, std::string* error = nullptr);

// Decodes an encoded picture (PNG, JPEG, BMP, GIF, TGA) into RGBA8.
std::optional<Image> decodeImage(std::span<const std::uint8_t> encoded,
                                 std::string* error = nullptr);
// Reads only the header of an encoded picture: its size in pixels, without decoding it (a
// picture from outside can be refused before it takes any memory). False when the header
// is not one the decoder knows.
bool probeImageSize(std::span<const std::uint8_t> encoded, int& width, int& height);
std::optional<Image> loadImageFile(const std::string& path, std::string* error = nullptr);

}  // namespace ardun
