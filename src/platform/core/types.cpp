/*
 * Keeps the table of component types and turns JSON into floats, colours and curves. The table is
 * filled through add() and searched by name or by C++ type. The readers return an empty string on
 * success or an error text, and give the caller's value its new contents only after the whole
 * input has passed.
 */
#include "platform/core/types.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace ardun {

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry r;
    return r;
}

ComponentType& TypeRegistry::add(ComponentType type) {
    auto owned = std::make_unique<ComponentType>(std::move(type));
    // The reference is taken before ownership moves into byName_. The object itself stays where it
    // is on the heap, so the pointer in byType_ and the returned reference remain good while its
    // entry exists.
    ComponentType& ref = *owned;
    byType_[ref.typeId] = &ref;
    byName_[ref.name] = std::move(owned);
    return ref;
}

const ComponentType* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentType* TypeRegistry::find(std::type_index id) const {
    auto it = byType_.find(id);
    return it == byType_.end() ? nullptr : it->second;
}

// The list comes out in name order, since byName_ is a sorted map; the registry still owns the
// types.
std::vector<const ComponentType*> TypeRegistry::all() const {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

std::string readFloats(const Json& j, float* out, size_t minCount, size_t maxCount) {
    auto want = [&] {
        return minCount == maxCount ? "expected a list of " + std::to_string(minCount) + " numbers"
                                    : "expected a list of " + std::to_string(minCount) + " to " +
                                          std::to_string(maxCount) + " numbers";
    };
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return want();
    // Entries of `out` past the list's length are left alone, so callers that allow a shorter list
    // preset their defaults. After an error the earlier entries may already be written.
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return want();
        const double v = j[i].get<double>();
        // Tested before the cast, because converting a double outside float's range is undefined.
        // The negated comparison also turns away NaN.
        if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
            return "number " + std::to_string(i) + " is beyond a float's range";
        out[i] = static_cast<float>(v);
    }
    return "";
}

std::string FieldCodec<Colour>::read(Colour& v, const Json& j, FieldContext&) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r, g, b, a = 255;
        // The length test is needed because sscanf accepts fewer digits and ignores trailing text.
        // "#ff8000" gives 255, 128, 0 and keeps alpha 255, so the colour is about (1, 0.502, 0,
        // 1).
        const bool rgb = s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3;
        const bool rgba = !rgb && s.size() == 9 &&
                          std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4;
        if (!rgb && !rgba) return "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]";
        v = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return "";
    }
    float f[4] = {1, 1, 1, 1};
    auto e = readFloats(j, f, 3, 4);
    if (!e.empty()) return "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]";
    v = {f[0], f[1], f[2], f[3]};
    return "";
}

// Curves as a list of keys [time, value] or [time, value, inTangent, outTangent].
std::string FieldCodec<KeyedCurve>::read(KeyedCurve& v, const Json& j, FieldContext&) {
    if (!j.is_array()) return "expected a list of keys [time, value(, in, out)]";
    std::vector<CurveKey> keys;
    for (size_t i = 0; i < j.size(); ++i) {
        float f[4] = {0, 0, 0, 0};
        auto e = readFloats(j[i], f, 2, 4);
        if (!e.empty()) return "key " + std::to_string(i) + ": " + e;
        // A single tangent serves both sides: [0, 1, 2] becomes in 2 and out 2. With no tangents
        // both stay 0.
        if (j[i].size() == 3) f[3] = f[2];
        keys.push_back({f[0], f[1], f[2], f[3]});
    }
    v = KeyedCurve(std::move(keys));
    return "";
}

Json FieldCodec<KeyedCurve>::write(const KeyedCurve& c) {
    Json a = Json::array();
    for (auto& k : c.keys()) a.push_back(Json::array({k.time, k.value, k.inTangent, k.outTangent}));
    return a;
}

std::string describeTarget(const SceneObject* o) { return o ? o->path() : "null"; }

}  // namespace ardun
