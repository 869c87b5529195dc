// Reading track descriptions from JSON, and their stable hash.
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/core/scene_loader.hpp"
#include "track/track_generator.hpp"

namespace ardun::trackgen {
namespace {

using nlohmann::json;

// A JSON number as a float, false when a float cannot hold it.
bool toFloat(const json& v, float& out) {
    // The caller must already know v is a number, because get throws on other types.
    const double d = v.get<double>();
    // Written as a negated <= so that NaN, which fails every comparison, is refused too. A literal
    // such as 1e39 fits a double but not a float, whose largest value is about 3.4e38, and out is
    // left untouched.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}

// Reads fields of one JSON object, collecting errors prefixed by where the object is.
class ObjectReader {
  public:
    // Holds references to the object and the error list, so both must outlive the reader. When the
    // value is not an object it is reported here and reading goes on: has() then answers false and
    // the field readers do nothing.
    ObjectReader(const json& object, std::string where, std::vector<std::string>& errors)
        : object_(object), where_(std::move(where)), errors_(errors) {
        if (!object_.is_object()) error("must be an object");
    }

    void error(const std::string& message) { errors_.push_back(where_ + ": " + message); }

    // Call after reading every known key; anything left is probably a typo.
    void rejectUnknownKeys() {
        // items() on an array would hand out its indices as keys, adding a pointless error for
        // each one.
        if (!object_.is_object()) return;
        for (const auto& [key, value] : object_.items()) {
            if (!known_.contains(key)) error("unknown key \"" + key + "\"");
        }
    }

    // Marks the key as known even when it is absent. The field readers all come through here,
    // which is how rejectUnknownKeys learns what is allowed without a separate list of keys.
    bool has(const std::string& key) {
        known_.insert(key);
        return object_.is_object() && object_.contains(key);
    }

    // A missing key leaves out as it was, so the default the caller put there stands. A wrong type
    // or an oversized value adds an error and also leaves it alone.
    void number(const std::string& key, float& out) {
        if (!has(key)) return;
        const json& v = object_.at(key);
        if (!v.is_number()) return error("\"" + key + "\" must be a number");
        if (!toFloat(v, out)) error("\"" + key + "\" is beyond a float's range");
    }

    // A literal such as 3.0 is stored as a floating-point number and is refused, although its
    // value is whole.
    void integer(const std::string& key, int& out) {
        if (!has(key)) return;
        const json& v = object_.at(key);
        if (!v.is_number_integer()) return error("\"" + key + "\" must be a whole number");
        // Unsigned values are compared before conversion, since one above the signed 64-bit
        // maximum would turn negative in get<std::int64_t>. For 3000000000, big is true and i is a
        // mere placeholder of 0.
        const bool big = v.is_number_unsigned() &&
                         v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max());
        const auto i = big ? std::int64_t(0) : v.get<std::int64_t>();
        if (big || i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return error("\"" + key + "\" is beyond a whole number's range");
        out = static_cast<int>(i);
    }

    void string(const std::string& key, std::string& out) {
        if (!has(key)) return;
        const json& v = object_.at(key);
        if (!v.is_string()) return error("\"" + key + "\" must be a string");
        out = v.get<std::string>();
    }

    void vec3(const std::string& key, Vec3& out) {
        if (!has(key)) return;
        const json& v = object_.at(key);
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
            !v[2].is_number()) {
            return error("\"" + key + "\" must be an array of three numbers");
        }
        // Read into a temporary so that a failure on the second or third component cannot leave
        // out half changed.
        Vec3 read;
        if (!toFloat(v[0], read.x) || !toFloat(v[1], read.y) || !toFloat(v[2], read.z))
            return error("\"" + key + "\" is beyond a float's range");
        out = read;
    }

    // A spot is given inline as exactly one of "fraction" or "metres", plus "lateral".
    void spot(TrackSpot& out, bool withLateral) {
        // Both keys are looked up before the choice, so both count as known and a spot that gives
        // the two gets one clear error instead of an extra unknown key.
        bool fraction = has("fraction");
        bool metres = has("metres");
        // Equal flags mean either both keys or neither.
        if (fraction == metres) {
            error("give exactly one of \"fraction\" or \"metres\"");
        } else if (fraction) {
            out.unit = TrackSpot::Unit::Fraction;
            number("fraction", out.at);
        } else {
            out.unit = TrackSpot::Unit::Metres;
            number("metres", out.at);
        }
        // Without withLateral the key is not looked up, so a "lateral" on such a spot is later
        // reported as unknown.
        if (withLateral) number("lateral", out.lateral);
    }

    // Null means absent or of the wrong type, and the latter has been reported. The pointer leads
    // into the parsed document and is valid as long as that lives.
    const json* array(const std::string& key) {
        if (!has(key)) return nullptr;
        const json& v = object_.at(key);
        if (!v.is_array()) {
            error("\"" + key + "\" must be an array");
            return nullptr;
        }
        return &v;
    }

    // Does not check the type: the ObjectReader made for the returned value reports a non-object
    // under its own label.
    const json* object(const std::string& key) {
        if (!has(key)) return nullptr;
        return &object_.at(key);
    }

  private:
    const json& object_;
    std::string where_;
    std::vector<std::string>& errors_;
    // Keys asked for so far, present or not.
    std::set<std::string> known_;
};

// Checks types and float or int range. Whether a value makes sense, such as a positive
// triggerDepth, is left to checkSettings in the validation.
void readSettings(const json& j, TrackSettings& s, std::vector<std::string>& errors) {
    ObjectReader r(j, "settings", errors);
    r.number("width", s.width);
    r.number("sampleSpacing", s.sampleSpacing);
    r.number("wallHeight", s.wallHeight);
    r.number("wallThickness", s.wallThickness);
    r.number("fenceHeight", s.fenceHeight);
    r.integer("waypointCount", s.waypointCount);
    r.integer("aiWaypointCount", s.aiWaypointCount);
    r.integer("wrongWayCount", s.wrongWayCount);
    r.number("triggerBelow", s.triggerBelow);
    r.number("triggerAbove", s.triggerAbove);
    r.number("triggerDepth", s.triggerDepth);
    r.number("triggerMargin", s.triggerMargin);
    r.number("brakeCurvature", s.brakeCurvature);
    r.number("brakeWindow", s.brakeWindow);
    r.number("brakeLeadIn", s.brakeLeadIn);
    r.number("racingLine", s.racingLine);
    r.number("gridHeight", s.gridHeight);
    r.rejectUnknownKeys();
}

// Calls read(element, "label k") for every element of the array `key` of `top`.
template <typename F>
void eachElement(ObjectReader& top, const std::string& key, const std::string& label, F read) {
    // A missing array means no elements and no error. Labels count from 0, the same way the
    // validation numbers points and placements.
    const json* list = top.array(key);
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i)
        read((*list)[i], label + " " + std::to_string(i));
}

// FNV-1a over a fixed byte order, independent of the machine's endianness.
class Hasher {
  public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001b3ull;
        }
    }
    // Shifts pick the bytes from least to most significant, so 0x01020304 is fed as 04 03 02 01 on
    // any machine.
    void u32(std::uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
        bytes(b, 4);
    }
    // Negative zero equals zero but has different bits, so both are hashed as positive zero. Other
    // values go in bit for bit.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v)); }
    void i32(int v) { u32(static_cast<std::uint32_t>(v)); }
    void vec3(Vec3 v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    // The length goes first, so neighbouring strings cannot trade characters: "ab" then "c" hashes
    // different input from "a" then "bc".
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    // The unit is part of the input, because 0.5 of a lap and 0.5 metres are different places.
    void spot(const TrackSpot& s) {
        i32(s.unit == TrackSpot::Unit::Fraction ? 0 : 1);
        f32(s.at);
        f32(s.lateral);
    }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

// Collects as many errors as it can in one pass instead of stopping at the first. The description
// is filled in even when there are errors, so callers must look at errors before using it.
ParseResult parseTrack(std::string_view jsonText) {
    ParseResult result;
    json root;
    std::string parseError;
    // The scene files' reader: comments, a bound on nesting, numbers out of range placed.
    if (!parseJsonText(std::string(jsonText), root, parseError)) {
        result.errors.push_back("not valid JSON: " + parseError);
        return result;
    }
    TrackDescription& d = result.description;
    auto& errors = result.errors;
    ObjectReader top(root, "track", errors);
    // The reader's constructor has already added the error.
    if (!root.is_object()) return result;

    top.string("name", d.name);
    if (const json* s = top.object("settings")) readSettings(*s, d.settings, errors);

    eachElement(top, "points", "point", [&](const json& j, const std::string& where) {
        ControlPoint p;
        p.width = d.settings.width;  // settings are read first, whatever the key order
        ObjectReader r(j, where, errors);
        // When "x" is missing the || skips the lookup of "z", but the number calls below still
        // mark both as known.
        if (!r.has("x") || !r.has("z")) r.error("needs \"x\" and \"z\"");
        r.number("x", p.position.x);
        r.number("y", p.position.y);
        r.number("z", p.position.z);
        r.number("width", p.width);
        r.number("bank", p.bank);
        r.rejectUnknownKeys();
        // Added even after errors, so the position in the list stays equal to the number in the
        // label.
        d.points.push_back(p);
    });
    eachElement(top, "obstacles", "obstacle", [&](const json& j, const std::string& where) {
        ObstaclePlacement o;
        ObjectReader r(j, where, errors);
        r.string("name", o.name);
        r.spot(o.spot, true);
        r.vec3("size", o.size);
        r.number("yaw", o.yaw);
        r.rejectUnknownKeys();
        d.obstacles.push_back(o);
    });
    eachElement(top, "pickups", "pickup", [&](const json& j, const std::string& where) {
        PickupPlacement p;
        ObjectReader r(j, where, errors);
        r.string("name", p.name);
        r.string("tag", p.tag);
        r.spot(p.spot, true);
        r.vec3("size", p.size);
        r.rejectUnknownKeys();
        d.pickups.push_back(p);
    });
    eachElement(top, "finish", "finish", [&](const json& j, const std::string& where) {
        FinishPlacement f;
        ObjectReader r(j, where, errors);
        r.string("name", f.name);
        r.spot(f.spot, false);
        r.rejectUnknownKeys();
        d.finishes.push_back(f);
    });
    eachElement(top, "grid", "grid slot", [&](const json& j, const std::string& where) {
        TrackSpot s;
        ObjectReader r(j, where, errors);
        r.spot(s, true);
        r.rejectUnknownKeys();
        d.grid.push_back(s);
    });
    // Has to come after the last read of a top-level key, or keys not yet asked for would be
    // reported as unknown.
    top.rejectUnknownKeys();
    return result;
}

// Reads the whole file as raw bytes and puts the path before each message, giving for example
// "path: point 3: unknown key ...".
ParseResult loadTrackFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParseResult result;
        result.errors.push_back(path + ": cannot be read");
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ParseResult result = parseTrack(text.str());
    for (auto& e : result.errors) e.insert(0, path + ": ");
    return result;
}

// The order of these calls is the hash's format: moving, adding or dropping one changes the hash
// of existing tracks. A new field of the description has to be added here, or two tracks that
// differ in it alone will share a hash.
std::uint64_t trackHash(const TrackDescription& d) {
    Hasher h;
    h.str("ardun-track-1");
    h.str(d.name);
    const TrackSettings& s = d.settings;
    for (float v : {s.width, s.sampleSpacing, s.wallHeight, s.wallThickness, s.fenceHeight,
                    s.triggerBelow, s.triggerAbove, s.triggerDepth, s.triggerMargin,
                    s.brakeCurvature, s.brakeWindow, s.brakeLeadIn, s.racingLine, s.gridHeight}) {
        h.f32(v);
    }
    h.i32(s.waypointCount);
    h.i32(s.aiWaypointCount);
    h.i32(s.wrongWayCount);
    // Each list is preceded by its length, so an element at the end of one list cannot be taken
    // for the start of the next.
    h.u32(static_cast<std::uint32_t>(d.points.size()));
    for (const auto& p : d.points) {
        h.vec3(p.position);
        h.f32(p.width);
        h.f32(p.bank);
    }
    h.u32(static_cast<std::uint32_t>(d.obstacles.size()));
    for (const auto& o : d.obstacles) {
        h.str(o.name);
        h.spot(o.spot);
        h.vec3(o.size);
        h.f32(o.yaw);
    }
    h.u32(static_cast<std::uint32_t>(d.pickups.size()));
    for (const auto& p : d.pickups) {
        h.str(p.name);
        h.str(p.tag);
        h.spot(p.spot);
        h.vec3(p.size);
    }
    h.u32(static_cast<std::uint32_t>(d.finishes.size()));
    for (const auto& f : d.finishes) {
        h.str(f.name);
        h.spot(f.spot);
    }
    h.u32(static_cast<std::uint32_t>(d.grid.size()));
    for (const auto& g : d.grid) h.spot(g);
    return h.value();
}

}  // namespace ardun::trackgen
