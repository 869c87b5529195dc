/*
 * Keeps one JSON object of settings in a static store and answers lookups by key from it. Lookups
 * and overrides go through loaded(), which reads the file on first use, so an override lands on
 * top of the file's values. A lookup that finds nothing usable gives an empty string or the
 * caller's fallback.
 */
#include "platform/services/settings.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/data_dir.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_loader.hpp"

namespace ardun::settings {

namespace {

struct Store {
    nlohmann::json values = nlohmann::json::object();
    std::string dataDir;
    bool loaded = false;
};

Store& store() {
    static Store s;
    return s;
}

std::string defaultDataDir() { return findDataDir(store().dataDir); }

Store& loaded() {
    Store& s = store();
    if (!s.loaded) {
        // Set before the attempt, so a missing or broken file is logged once and not read again at
        // each lookup.
        s.loaded = true;
        std::string error;
        if (!loadFile(defaultDataDir() + "/scenes/settings.json", error))
            logLine("settings: " + error);
    }
    return s;
}

}  // namespace

std::string get(std::string_view key) {
    const auto& values = loaded().values;
    auto it = values.find(std::string(key));
    if (it == values.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

float getFloat(std::string_view key, float fallback) {
    const auto& values = loaded().values;
    auto it = values.find(std::string(key));
    if (it == values.end() || !it->is_number()) return fallback;
    // A number a float cannot hold is no setting the game can use.
    const double v = it->get<double>();
    // The negated comparison also catches NaN, which setFloat can store; 1e39 is too large and
    // gives the fallback too.
    if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return fallback;
    return static_cast<float>(v);
}

void setDataDir(const std::string& dir) {
    store().dataDir = dir;
    // The old values stay until the next use reloads; a successful load then drops earlier
    // overrides too.
    store().loaded = false;
}

bool loadFile(const std::string& path, std::string& error) {
    nlohmann::json j;
    if (!readJsonFile(path, j, error)) {
        error = path + ": " + error;
        return false;
    }
    if (!j.is_object()) {
        error = path + ": expected an object of settings";
        return false;
    }
    // Reached only after both checks, so a failed load leaves the earlier values in place.
    store().values = std::move(j);
    store().loaded = true;
    return true;
}

void set(std::string_view key, std::string value) {
    loaded().values[std::string(key)] = std::move(value);
}

void setFloat(std::string_view key, float value) { loaded().values[std::string(key)] = value; }

}  // namespace ardun::settings
