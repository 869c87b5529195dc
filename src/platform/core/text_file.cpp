/*
 * Reads a whole file through a 64 KiB buffer, with both failures and oversize reported in the
 * result.
 */
#include "platform/core/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ardun {

TextRead readTextFile(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return TextRead::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return TextRead::Folder;
    }
    char buffer[65536];
    int failure = 0;
    // Stops at the first byte past the limit: with limit 10, a 10-byte file ends as Ok, an 11-byte
    // one as TooLong.
    while (text.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (failure) {
        // close() may change errno, so the read's value is put back.
        errno = failure;
        return TextRead::Failed;
    }
    return text.size() > limit ? TextRead::TooLong : TextRead::Ok;
}

}  // namespace ardun
