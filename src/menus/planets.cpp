/*
 * Turns a scenes folder's planets.json into checked Planet values. planetsOf looks in its cache
 * first and on a miss calls readPlanets, which parses the file and hands each entry to readPlanet;
 * that one leans on readColour and readNumber for the repeated checks. A failed check writes its
 * message to `error` and ends the read, and readPlanets puts the file and entry in front of it. A
 * list is therefore either complete or empty.
 */
#include "menus/planets.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/scene_loader.hpp"

namespace ardun {

namespace {

using nlohmann::json;

// Reads a required colour. The components gather in a local array first, so `out` keeps its old
// value on failure.
bool readColour(const json& j, const char* key, Colour& out, std::string& error) {
    if (!j.contains(key)) {
        error = std::string("missing \"") + key + "\"";
        return false;
    }
    const json& v = j[key];
    // The upper limit of 4 also keeps the loop below inside `c`.
    if (!v.is_array() || v.size() < 3 || v.size() > 4) {
        error = std::string("\"") + key + "\" must be [r, g, b] or [r, g, b, a]";
        return false;
    }
    // Alpha starts at 1, so a three-number colour is opaque: [0.2, 0.4, 0.6] becomes {0.2, 0.4,
    // 0.6, 1}.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number() || v[i].get<double>() < 0 || v[i].get<double>() > 1) {
            error = std::string("\"") + key + "\" takes numbers from 0 to 1";
            return false;
        }
        c[i] = v[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// Reads an optional number, both bounds included. `out` must already hold the default, because a
// missing key counts as success and leaves it alone.
bool readNumber(const json& j, const char* key, float lo, float hi, float& out,
                std::string& error) {
    if (!j.contains(key)) return true;  // the default stands
    if (!j[key].is_number() || j[key].get<double>() < lo || j[key].get<double>() > hi) {
        error = std::string("\"") + key + "\" must be a number from " + std::to_string(lo) +
                " to " + std::to_string(hi);
        return false;
    }
    out = j[key].get<float>();
    return true;
}

// Fills `p` as it goes, so after a false return it may be half written and has to be thrown away.
bool readPlanet(const json& j, Planet& p, std::string& error) {
    if (!j.is_object()) {
        error = "each planet is an object {...}";
        return false;
    }
    for (const char* key : {"name", "subtitle"}) {
        if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty()) {
            error = std::string("\"") + key + "\" must be a text";
            return false;
        }
    }
    p.name = j["name"].get<std::string>();
    p.subtitle = j["subtitle"].get<std::string>();
    std::string kind = j.value("kind", std::string("planet"));
    if (kind != "moon" && kind != "planet") {
        error = "\"kind\" is \"moon\" or \"planet\"";
        return false;
    }
    p.moon = kind == "moon";
    static const std::map<std::string, PlanetFeature> features = {
        {"mesas", PlanetFeature::Mesas},
        {"crystals", PlanetFeature::Crystals},
        {"basalt", PlanetFeature::Basalt},
        {"towers", PlanetFeature::Towers}};
    // A missing or non-text feature ends up as end() too, so it shares the message for an unknown
    // name.
    auto f = j.contains("feature") && j["feature"].is_string()
                 ? features.find(j["feature"].get<std::string>())
                 : features.end();
    if (f == features.end()) {
        error = "\"feature\" is one of \"mesas\", \"crystals\", \"basalt\", \"towers\"";
        return false;
    }
    p.feature = f->second;
    // Each key is paired with the field it fills. All seven colours are required, and the first
    // bad one in this order is the one reported.
    for (auto [key, out] : {std::pair{"sky", &p.sky},
                            {"fog", &p.fog},
                            {"ambient", &p.ambient},
                            {"sun", &p.sun},
                            {"ground", &p.ground},
                            {"wall", &p.wall},
                            {"accent", &p.accent}})
        if (!readColour(j, key, *out, error)) return false;
    if (!readNumber(j, "sunIntensity", 0, 4, p.sunIntensity, error)) return false;
    // Both whole numbers pass through float to share readNumber, starting from the defaults in
    // Planet. A float holds every integer up to 1e6 exactly, so no seed is altered; a fraction is
    // cut off, 30.7 stars giving 30.
    float stars = float(p.stars), seed = float(p.seed);
    if (!readNumber(j, "stars", 0, 400, stars, error) ||
        !readNumber(j, "seed", 0, 1e6f, seed, error))
        return false;
    p.stars = int(stars);
    p.seed = unsigned(seed);
    if (!j.contains("skyBody") || !j["skyBody"].is_object()) {
        error = "\"skyBody\" must be an object {...}";
        return false;
    }
    const json& b = j["skyBody"];
    if (!readColour(b, "colour", p.skyBody.colour, error) ||
        !readNumber(b, "radius", 0.1f, 8, p.skyBody.radius, error))
        return false;
    // The size is tested before the elements, so [0] and [1] exist when they are looked at. The
    // coordinates themselves have no range limit.
    if (!b.contains("position") || !b["position"].is_array() || b["position"].size() != 2 ||
        !b["position"][0].is_number() || !b["position"][1].is_number()) {
        error = "\"skyBody\": \"position\" must be [x, y]";
        return false;
    }
    p.skyBody.position = {b["position"][0].get<float>(), b["position"][1].get<float>()};
    // Without the key the optional stays empty, meaning no ring; a ring that is present but
    // malformed fails the whole planet.
    if (b.contains("ring")) {
        Colour ring;
        if (!readColour(b, "ring", ring, error)) return false;
        p.skyBody.ring = ring;
    }
    p.skyBody.glows = b.value("glows", false);
    return true;
}

}  // namespace

// Since exactly kPlanetCount entries are demanded, a successful result is never empty, and callers
// can take empty to mean failure.
std::vector<Planet> readPlanets(const std::string& path, std::string& error) {
    json j;
    std::vector<Planet> out;
    if (!readJsonFile(path, j, error)) {
        error = path + ": " + error;
        return out;
    }
    if (!j.is_object() || !j.contains("planets") || !j["planets"].is_array() ||
        j["planets"].size() != kPlanetCount) {
        error = path + ": expected {\"planets\": [...]} with " + std::to_string(kPlanetCount) +
                " planets";
        return out;
    }
    for (size_t i = 0; i < j["planets"].size(); ++i) {
        Planet p;
        if (!readPlanet(j["planets"][i], p, error)) {
            // Entries are counted from 1 in the message, so index 2 reads "planet 3". The planets
            // already read are dropped.
            error = fmt::format("{}: planet {}: {}", path, i + 1, error);
            return {};
        }
        out.push_back(std::move(p));
    }
    return out;
}

// The returned pointer stays good for the rest of the run: map entries don't move when others are
// added, and none is erased or replaced here.
const std::vector<Planet>* planetsOf(const std::string& scenesDir, std::string& error) {
    static std::map<std::string, std::vector<Planet>> cache;
    auto it = cache.find(scenesDir);
    if (it != cache.end()) return &it->second;
    auto planets = readPlanets(scenesDir + "/planets.json", error);
    // Failures aren't cached, so the next call reads the file again.
    if (planets.empty()) return nullptr;
    return &(cache[scenesDir] = std::move(planets));
}

}  // namespace ardun
