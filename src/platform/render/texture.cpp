/*
 * Keeps pixels in memory together with an id and version counters, from which a renderer can tell
 * what its uploaded copy lacks. Replacing the pixels whole moves the base version up to the
 * current one and empties the region list, while a partial update appends a region tagged with the
 * new version. A copy gets its own id; a move hands the id over and leaves 0 behind, so that one
 * object at a time answers for releasing it.
 */
#include "platform/render/texture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "platform/render/gpu_resource.hpp"

namespace ardun {

namespace {
std::size_t bytesPerPixel(TextureFormat format) { return format == TextureFormat::Rgba8 ? 4 : 1; }

// The sign test comes before the casts, since a negative size would turn into a huge unsigned one.
// A 4x2 texture needs 32 bytes as Rgba8 and 8 as Alpha8.
void checkSize(int width, int height, TextureFormat format, std::size_t count) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("texture size must be positive, got " + std::to_string(width) +
                                    "x" + std::to_string(height));
    std::size_t expected = std::size_t(width) * std::size_t(height) * bytesPerPixel(format);
    if (count != expected)
        throw std::invalid_argument("texture of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " needs " + std::to_string(expected) +
                                    " bytes, got " + std::to_string(count));
}
}  // namespace

Texture::Texture(int width, int height, TextureFormat format, std::vector<std::uint8_t> pixels,
                 TextureOptions options)
    : id_(detail::newResourceId()),
      width_(width),
      height_(height),
      format_(format),
      options_(options),
      pixels_(std::move(pixels)) {
    // Reads the members because the `pixels` parameter has already been moved from.
    checkSize(width_, height_, format_, pixels_.size());
}

Texture Texture::fromImage(const Image& image, TextureOptions options) {
    return Texture(image.width, image.height, TextureFormat::Rgba8, image.pixels, options);
}

std::optional<Texture> Texture::fromEncoded(std::span<const std::uint8_t> encoded,
                                            std::string* error, TextureOptions options) {
    std::optional<Image> image = decodeImage(encoded, error);
    if (!image) return std::nullopt;
    return Texture(image->width, image->height, TextureFormat::Rgba8, std::move(image->pixels),
                   options);
}

Texture::Texture(const Texture& other)
    : id_(detail::newResourceId()),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      options_(other.options_),
      pixels_(other.pixels_) {}

Texture& Texture::operator=(const Texture& other) {
    if (this != &other) {
        // A moved-from target has id 0 and needs a fresh one; otherwise the id stays and the
        // higher version marks the change.
        if (id_ == 0) id_ = detail::newResourceId();
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        options_ = other.options_;
        pixels_ = other.pixels_;
        // Copies of older versions now fall below the base, so the regions are of no use to them.
        baseVersion_ = ++version_;
        regions_.clear();
    }
    return *this;
}

Texture::Texture(Texture&& other) noexcept
    : id_(other.id_),
      version_(other.version_),
      baseVersion_(other.baseVersion_),
      regions_(std::move(other.regions_)),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      options_(other.options_),
      pixels_(std::move(other.pixels_)) {
    // Keeps the other's destructor from releasing the id that now belongs here.
    other.id_ = 0;
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        // The old id must be released before it is overwritten, as nothing else remembers it.
        detail::releaseResource(id_);
        id_ = other.id_;
        version_ = other.version_;
        baseVersion_ = other.baseVersion_;
        regions_ = std::move(other.regions_);
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        options_ = other.options_;
        pixels_ = std::move(other.pixels_);
        other.id_ = 0;
    }
    return *this;
}

Texture::~Texture() { detail::releaseResource(id_); }

void Texture::update(int width, int height, std::vector<std::uint8_t> pixels) {
    // Checked before the members change, so a throw leaves the texture as it was.
    checkSize(width, height, format_, pixels.size());
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    baseVersion_ = ++version_;
    regions_.clear();
}

void Texture::updateRegion(int x, int y, int w, int h, const std::uint8_t* source, int stride) {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_ || stride < w)
        throw std::invalid_argument(
            fmt::format("texture region {}x{} at ({}, {}) is outside a "
                        "{}x{} texture",
                        w, h, x, y, width_, height_));
    // Offsets count pixels first, then bytes: in a 256 wide Rgba8 texture, x 10 on row 3 starts at
    // (3 * 256 + 10) * 4 = 3112.
    const std::size_t bpp = bytesPerPixel(format_);
    for (int row = 0; row < h; ++row)
        std::copy_n(source + std::size_t(row) * std::size_t(stride) * bpp, std::size_t(w) * bpp,
                    pixels_.begin() + std::ptrdiff_t((std::size_t(y + row) * width_ + x) * bpp));
    ++version_;
    // A long list of small changes is sent whole instead.
    constexpr std::size_t kMostRegions = 64;
    // With 64 regions listed, the next change empties the list and becomes the new base; it needs
    // no region of its own.
    if (regions_.size() >= kMostRegions) {
        baseVersion_ = version_;
        regions_.clear();
        return;
    }
    regions_.push_back({version_, x, y, w, h});
}

}  // namespace ardun
