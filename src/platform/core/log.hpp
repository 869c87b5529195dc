// The debug log: plain lines with no level or time stamp. Lines go to stderr unless
// redirected; tests capture them, and a file copy can be switched on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardun::debuglog {

void write(std::string_view line);

// Every line since the last clear, in order (kept while capture is on).
const std::vector<std::string>& lines();
void clear();
// Capture keeps every line in memory; `echo` decides whether lines still reach stderr.
void setCapture(bool capture, bool echo);
// Also append every line to a file (empty path: stop).
bool setFile(const std::string& path);

}  // namespace ardun::debuglog

namespace ardun {
inline void logLine(std::string_view line) { debuglog::write(line); }
}  // namespace ardun
