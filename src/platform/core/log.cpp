/*
 * Sends each line to whichever of memory, stderr and a file the one shared state has switched on;
 * setCapture and setFile change that state.
 */
#include "platform/core/log.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

namespace ardun::debuglog {
namespace {
struct State {
    bool capture = false;
    bool echo = true;
    std::vector<std::string> lines;
    std::unique_ptr<std::ofstream> file;
};
// Built on first use, so a line logged while another file's statics are being set up finds it
// ready.
State& state() {
    static State s;
    return s;
}
}  // namespace

void write(std::string_view line) {
    State& s = state();
    if (s.capture) s.lines.emplace_back(line);
    if (s.echo) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file) *s.file << line << '\n' << std::flush;
}

const std::vector<std::string>& lines() { return state().lines; }
void clear() { state().lines.clear(); }

void setCapture(bool capture, bool echo) {
    state().capture = capture;
    state().echo = echo;
}

bool setFile(const std::string& path) {
    State& s = state();
    // The old file closes first, so a failed open leaves file logging off.
    s.file.reset();
    if (path.empty()) return true;
    auto f = std::make_unique<std::ofstream>(path, std::ios::app);
    if (!*f) return false;
    s.file = std::move(f);
    return true;
}

}  // namespace ardun::debuglog
