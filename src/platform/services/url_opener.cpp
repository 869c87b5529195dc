#include "platform/services/url_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/core/log.hpp"

extern char** environ;

namespace ardun {

namespace {

UrlOpener& testOpener() {
    static UrlOpener opener;
    return opener;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Starts xdg-open with the address as its only argument, no shell in between, and reaps
// it off the main thread so no zombie is left behind.
bool launchDesktopOpener(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        logLine("openUrl: cannot start xdg-open: " + std::string(std::strerror(rc)));
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// The address as a log line can show it: control characters escaped, long ones cut.
std::string printable(const std::string& url) {
    constexpr size_t kMax = 200;
    std::string out;
    for (size_t i = 0; i < url.size() && i < kMax; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (url.size() > kMax) out += "...";
    return out;
}

}  // namespace

bool isOpenableUrl(const std::string& url) {
    size_t rest = 0;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (url.size() <= rest || url[rest] == '/') return false;
    // Characters a web address never holds unescaped; a link carrying one (a backquote or a
    // pipe, say) was not written as an address.
    constexpr std::string_view kNeverInAddress = "\"<>\\^`{|}";
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f ||
            kNeverInAddress.find(static_cast<char>(c)) != kNeverInAddress.npos)
            return false;
    return true;
}

bool openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        logLine("openUrl: refused address \"" + printable(url) + "\" (only http and https open)");
        return false;
    }
    if (auto& opener = testOpener()) {
        opener(url);
        return true;
    }
    return launchDesktopOpener(url);
}

void setUrlOpenerForTests(UrlOpener opener) { testOpener() = std::move(opener); }

}  // namespace ardun
