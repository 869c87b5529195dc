#include "platform/render/image.hpp"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace ardun {

namespace {
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}
}  // namespace

bool writePng(const std::string& path, const Image& image, std::string* error) {
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        setError(error, "cannot write " + path + ": image is empty or its size is inconsistent");
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                        image.width * 4)) {
        setError(error, "cannot write " + path);
        return false;
    }
    return true;
}

std::optional<Image> decodeImage(std::span<const std::uint8_t> encoded, std::string* error) {
    if (encoded.empty() || encoded.size() > std::size_t(INT_MAX)) {
        setError(error, "cannot decode image: no data");
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* data =
        stbi_load_from_memory(encoded.data(), int(encoded.size()), &w, &h, &channels, 4);
    if (!data) {
        setError(error, std::string("cannot decode image: ") + stbi_failure_reason());
        return std::nullopt;
    }
    Image out;
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + std::size_t(w) * h * 4);
    stbi_image_free(data);
    return out;
}

bool probeImageSize(std::span<const std::uint8_t> encoded, int& width, int& height) {
    if (encoded.empty() || encoded.size() > std::size_t(INT_MAX)) return false;
    int channels = 0;
    return stbi_info_from_memory(encoded.data(), int(encoded.size()), &width, &height, &channels) !=
           0;
}

std::optional<Image> loadImageFile(const std::string& path, std::string* error) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        setError(error, "cannot load " + path + ": " + stbi_failure_reason());
        return std::nullopt;
    }
    Image out;
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + std::size_t(w) * h * 4);
    stbi_image_free(data);
    return out;
}

}  // namespace ardun
