// A 2D texture kept in memory and uploaded by the renderer when first used or changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/render/image.hpp"

namespace ardun {

enum class TextureFormat {
    Rgba8,   // four bytes per pixel
    Alpha8,  // one byte per pixel, sampled as white with that alpha (glyph atlases)
};

struct TextureOptions {
    bool smooth = true;   // linear filtering; false picks the nearest texel
    bool repeat = false;  // wrap UVs outside 0..1; false clamps to the edge
};

class Texture {
  public:
    // Pixels run top row first; their count must match width × height × bytes per pixel,
    // otherwise std::invalid_argument is thrown.
    Texture(int width, int height, TextureFormat format, std::vector<std::uint8_t> pixels,
            TextureOptions options = {});
    static Texture fromImage(const Image& image, TextureOptions options = {});
    // Decodes a PNG/JPEG/... held in memory (a downloaded picture, say).
    static std::optional<Texture> fromEncoded(std::span<const std::uint8_t> encoded,
                                              std::string* error = nullptr,
                                              TextureOptions options = {});

    Texture(const Texture& other);
    Texture& operator=(const Texture& other);
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    ~Texture();

    // Replaces the pixels, possibly with a new size; uploaded again on next use.
    void update(int width, int height, std::vector<std::uint8_t> pixels);
    void update(std::vector<std::uint8_t> pixels) { update(width_, height_, std::move(pixels)); }
    // Replaces the pixels of the rectangle (x, y, w, h) from `source`, whose rows are `stride`
    // pixels apart; only that part is uploaded again (a glyph added to an atlas). A rectangle
    // outside the texture throws std::invalid_argument and changes nothing.
    void updateRegion(int x, int y, int w, int h, const std::uint8_t* source, int stride);

    // Changes since the pixels were last replaced whole, for a renderer that holds a copy of
    // them: one that has version baseVersion() or later needs only the regions newer than it.
    struct Region {
        std::uint64_t version;
        int x, y, width, height;
    };
    std::uint64_t baseVersion() const { return baseVersion_; }
    const std::vector<Region>& regions() const { return regions_; }

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    const TextureOptions& options() const { return options_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }

  private:
    std::uint64_t id_ = 0;
    std::uint64_t version_ = 1;
    std::uint64_t baseVersion_ = 1;
    std::vector<Region> regions_;
    int width_ = 0;
    int height_ = 0;
    TextureFormat format_ = TextureFormat::Rgba8;
    TextureOptions options_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace ardun
