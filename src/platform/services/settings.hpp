// The maker's settings: store addresses, package name, ad unit identifiers and the like,
// read from scenes/settings.json so no such value is written into the code. The file is
// read on first use from the data folder (setDataDir, else the folder findDataDir finds).
#pragma once

#include <string>
#include <string_view>

namespace ardun::settings {

// The value under `key` as text (numbers in their JSON spelling); "" when missing.
std::string get(std::string_view key);
// The value under `key` as a number; `fallback` when missing or not a number.
float getFloat(std::string_view key, float fallback);

// Reads the settings from <dir>/scenes/settings.json at next use.
void setDataDir(const std::string& dir);
// Reads a settings file now; false with `error` set when it cannot be read.
bool loadFile(const std::string& path, std::string& error);
// Replaces one value for this run (tests and command-line overrides).
void set(std::string_view key, std::string value);
void setFloat(std::string_view key, float value);

}  // namespace ardun::settings
