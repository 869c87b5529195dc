/*
 * Writes RGBA8 images to disk as PNG and turns encoded pictures back into such images, with the
 * stb libraries doing the format work. Their implementations are compiled into this translation
 * unit, so the two implementation macros must not be defined in another one of the same program.
 * Writing goes from encoding in memory through a temporary file to a rename, while decoding copies
 * the library's buffer into an Image and frees it at once. Failures come back as false or nullopt,
 * with a message when the caller gave a string.
 */
#include "platform/render/image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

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

// The steps run from cheap to lasting: check the image, encode it, look at the target, write the
// temporary file, rename. Nothing on disk changes until the temporary file is opened.
bool writePng(const std::string& path, const Image& image, std::string* error) {
    // The encoder reads width * height * 4 bytes without knowing the vector's length, so a 2 by 3
    // image must hold exactly 24.
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        setError(error, "cannot write " + path + ": image is empty or its size is inconsistent");
        return false;
    }
    // Encoded in memory and written with every write checked: the library's own file
    // writer reports success on a full disk, leaving a truncated file.
    std::vector<unsigned char> png;
    const auto append = [](void* out, void* data, int size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        static_cast<std::vector<unsigned char>*>(out)->insert(
            static_cast<std::vector<unsigned char>*>(out)->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.pixels.data(),
                                image.width * 4)) {
        setError(error, "cannot write " + path + ": the image could not be encoded");
        return false;
    }
    // Something other than a file at the path (a device, a pipe) is refused: the rename
    // below would put the picture in its place.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        setError(error, "cannot write " + path +
                            (S_ISDIR(st.st_mode) ? ": Is a directory" : ": not a plain file"));
        return false;
    }
    // Through a file beside the target and a rename, so that a failed write leaves no partial
    // file and an earlier picture at the path stays whole.
    const std::string temp = path + ".part-" + std::to_string(::getpid());
    // The temporary file lies in the target's directory, since a rename cannot cross file systems.
    // The process id in its name keeps two processes apart, and O_TRUNC empties a leftover of the
    // same name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    int failure = 0;
    // A write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
    // call is retried, and a result of zero becomes EIO so that the loop cannot spin forever.
    while (done < png.size() && !failure) {
        const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    // The data is flushed before the rename, so the new name does not come to stand for unwritten
    // contents. The first failure is the one kept, but close still runs after it to give the
    // descriptor back.
    if (::fsync(fd) != 0 && !failure) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        setError(error, "cannot write " + path + ": " + std::strerror(failure));
        return false;
    }
    return true;
}

std::optional<Image> decodeImage(std::span<const std::uint8_t> encoded, std::string* error) {
    // The library takes the length as an int, so a larger span has to be refused before the cast.
    if (encoded.empty() || encoded.size() > std::size_t(INT_MAX)) {
        setError(error, "cannot decode image: no data");
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the picture stores; `channels` receives the stored count
    // and is not used.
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
