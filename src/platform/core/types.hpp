// Component types: one field list per class, written once next to the class, serves scene
// loading, validation and debugging; the same registration names the methods that delayed
// calls may start and the string handlers that buttons may call.
//
//   void StartManager::describe(TypeBuilder<StartManager>& t) {
//       t.field("AiLevel", &StartManager::AiLevel)
//        .field("Three", &StartManager::Three)
//        .method("MakeTwoTrue", &StartManager::MakeTwoTrue)
//        .handler("StartManagerFun", &StartManager::StartManagerFun);
//   }
//   registerComponent<StartManager>("StartManager");
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/curve.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

// Collects deferred reference bindings while a scene file is read.
class FieldContext {
  public:
    virtual ~FieldContext() = default;
    // Binds a reference written as "@id" or "@id/child/path" once every object exists.
    // `bind` receives the object and, when the id named a component, that component; it
    // returns an error text or "".
    virtual void resolveLater(const std::string& ref,
                              std::function<std::string(SceneObject*, Component*)> bind) = 0;
};

// True for types with a FieldCodec specialisation; TypeBuilder::field tests it so that an
// unsupported member type fails with a readable message.
template <class V>
concept HasFieldCodec = requires {
    FieldCodec<V>::typeName();
};

// One field with its type erased: the two functions hold the member pointer and codec, so code
// that knows only Component can read and write it.
struct FieldInfo {
    std::string name;
    std::string typeName;
    // Returns "" or what was wrong with the value.
    std::function<std::string(Component&, const Json&, FieldContext&)> read;
    std::function<Json(const Component&)> write;
};

// What the registry knows of one component class. registerComponent fills in the name, type and
// factory first, then the class's describe() adds the fields, methods and handlers through a
// TypeBuilder.
class ComponentType {
  public:
    std::string name;
    // A placeholder, since type_index has no default constructor; registerComponent sets the real
    // type.
    std::type_index typeId = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::unordered_map<std::string, std::function<void(Component&)>> methods;
    std::unordered_map<std::string, std::function<void(Component&, const std::string&)>> handlers;

    // Searches in the order of registration, so the first of two fields with the same name wins.
    // Methods and handlers differ: a later one replaces an earlier one of that name.
    const FieldInfo* field(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    bool hasMethod(std::string_view n) const { return methods.count(std::string(n)) != 0; }
};

// Owns each ComponentType through byName_, while byType_ holds plain pointers to the same objects.
// The const pointers from find() and all() are borrowed, and find() gives null for an unknown name
// or type.
class TypeRegistry {
  public:
    static TypeRegistry& instance();
    ComponentType& add(ComponentType type);
    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(std::type_index id) const;
    std::vector<const ComponentType*> all() const;

  private:
    // std::less<> lets find() look up a string_view without building a std::string.
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
    std::unordered_map<std::type_index, ComponentType*> byType_;
};

// Fills a ComponentType with accessors for T. Each stored function casts Component to T without a
// check, so it must only be called with a component of the type it was registered for. The builder
// keeps a reference, so the ComponentType must outlive it.
template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(ComponentType& t) : type_(t) {}

    // `member` may be one of a base class's, for fields several component types share.
    template <class V, class B>
    TypeBuilder& field(std::string name, V B::*member) {
        // Accepts T itself or a base of T; a member pointer into an unrelated class stops the
        // build here.
        static_assert(std::is_base_of_v<B, T>, "the field belongs to another type");
        static_assert(HasFieldCodec<V>, "no scene-file codec for this field type");
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<V>::typeName();
        // Only the member pointer is captured, not an object, so one FieldInfo serves every
        // instance of T.
        f.read = [member](Component& c, const Json& j, FieldContext& ctx) {
            return FieldCodec<V>::read(static_cast<T&>(c).*member, j, ctx);
        };
        f.write = [member](const Component& c) {
            return FieldCodec<V>::write(static_cast<const T&>(c).*member);
        };
        type_.fields.push_back(std::move(f));
        return *this;
    }
    TypeBuilder& method(std::string name, void (T::*fn)()) {
        type_.methods[std::move(name)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    TypeBuilder& handler(std::string name, void (T::*fn)(std::string)) {
        type_.handlers[std::move(name)] = [fn](Component& c, const std::string& arg) {
            (static_cast<T&>(c).*fn)(arg);
        };
        return *this;
    }
    // A second overload, so handlers may take their string by value or by const reference; both
    // are stored under the same signature.
    TypeBuilder& handler(std::string name, void (T::*fn)(const std::string&)) {
        type_.handlers[std::move(name)] = [fn](Component& c, const std::string& arg) {
            (static_cast<T&>(c).*fn)(arg);
        };
        return *this;
    }

  private:
    ComponentType& type_;
};

// Registers T under `name`; T provides `static void describe(TypeBuilder<T>&)`.
template <class T>
const ComponentType& registerComponent(std::string name) {
    // Registering a class again returns the first entry and ignores the new name, so describe()
    // runs once per class and its fields aren't added twice.
    if (auto* existing = TypeRegistry::instance().find(std::type_index(typeid(T))))
        return *existing;
    ComponentType t;
    t.name = std::move(name);
    t.typeId = std::type_index(typeid(T));
    t.create = [] { return std::make_unique<T>(); };
    // Stored before describe() runs, so the builder writes straight into the registry's own
    // object, and a lookup by T made inside describe() already finds it.
    ComponentType& stored = TypeRegistry::instance().add(std::move(t));
    TypeBuilder<T> b(stored);
    T::describe(b);
    return stored;
}

// ---- codecs ----

template <>
struct FieldCodec<bool> {
    static std::string typeName() { return "bool"; }
    static std::string read(bool& v, const Json& j, FieldContext&) {
        // Strict: 1 and "true" are refused.
        if (!j.is_boolean()) return "expected true or false";
        v = j.get<bool>();
        return "";
    }
    static Json write(bool v) { return v; }
};

template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static std::string typeName() { return "int"; }
    static std::string read(I& v, const Json& j, FieldContext&) {
        // Goes by how the number is written: 3 is accepted, while 3.0 is a floating-point value in
        // JSON and is refused.
        if (!j.is_number_integer()) return "expected a whole number";
        v = j.get<I>();
        return "";
    }
    static Json write(I v) { return v; }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static std::string typeName() { return "float"; }
    static std::string read(F& v, const Json& j, FieldContext&) {
        if (!j.is_number()) return "expected a number";
        const double d = j.get<double>();
        // Checked before the cast, which is undefined for values outside F's range. For a float
        // field 1e39 is refused, since the largest float is about 3.4e38; a double field takes it.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<F>::max())))
            return "number beyond the field's range";
        v = static_cast<F>(d);
        return "";
    }
    static Json write(F v) { return v; }
};

template <>
struct FieldCodec<std::string> {
    static std::string typeName() { return "string"; }
    static std::string read(std::string& v, const Json& j, FieldContext&) {
        if (!j.is_string()) return "expected a string";
        v = j.get<std::string>();
        return "";
    }
    static Json write(const std::string& v) { return v; }
};

std::string readFloats(const Json& j, float* out, size_t minCount, size_t maxCount);

template <>
struct FieldCodec<Vec2> {
    static std::string typeName() { return "vec2"; }
    static std::string read(Vec2& v, const Json& j, FieldContext&) {
        float f[2];
        auto e = readFloats(j, f, 2, 2);
        // Assigned only on success, so a bad list leaves the field's earlier value in place.
        if (e.empty()) v = {f[0], f[1]};
        return e;
    }
    static Json write(Vec2 v) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vec3> {
    static std::string typeName() { return "vec3"; }
    static std::string read(Vec3& v, const Json& j, FieldContext&) {
        float f[3];
        auto e = readFloats(j, f, 3, 3);
        if (e.empty()) v = {f[0], f[1], f[2]};
        return e;
    }
    static Json write(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
};

// Rotations are written as Euler degrees [x, y, z].
template <>
struct FieldCodec<Quat> {
    static std::string typeName() { return "rotation"; }
    static std::string read(Quat& v, const Json& j, FieldContext&) {
        float f[3];
        auto e = readFloats(j, f, 3, 3);
        if (e.empty()) v = Quat::euler(f[0], f[1], f[2]);
        return e;
    }
    // The quaternion doesn't store the angles it was made from, so they are worked out again and
    // may differ from those in the scene file.
    static Json write(Quat q) {
        Vec3 e = q.eulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
};

// Colours as [r, g, b] or [r, g, b, a] (0..1), or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Colour> {
    static std::string typeName() { return "color"; }
    static std::string read(Colour& v, const Json& j, FieldContext&);
    static Json write(Colour c) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <>
struct FieldCodec<KeyedCurve> {
    static std::string typeName() { return "curve"; }
    static std::string read(KeyedCurve& v, const Json& j, FieldContext&);
    static Json write(const KeyedCurve& c);
};

// Reads an enum from a number or, where EnumNames lists names for it, from a name. A name's
// position in that list is its value, so a named enum must run 0, 1, 2 and so on without gaps, and
// the list must keep the enum's order.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string typeName() { return "enum"; }
    static std::string read(E& v, const Json& j, FieldContext&) {
        if (j.is_number_integer()) {
            // Only values the enum has: any other is no value of it at all.
            if constexpr (requires { EnumNames<E>::names; }) {
                // Read as 64 bits so that the range test comes before any narrowing to int. With
                // three names, 2 is accepted and 3 gives "no value 3". An enum without names has
                // no such test.
                const auto i = j.get<std::int64_t>();
                if (i < 0 || i >= static_cast<std::int64_t>(std::size(EnumNames<E>::names)))
                    return "no value " + std::to_string(i);
            }
            v = static_cast<E>(j.get<int>());
            return "";
        }
        if constexpr (requires { EnumNames<E>::names; }) {
            if (j.is_string()) {
                int i = 0;
                for (std::string_view n : EnumNames<E>::names) {
                    if (n == j.get<std::string>()) {
                        v = static_cast<E>(i);
                        return "";
                    }
                    ++i;
                }
                return "unknown value \"" + j.get<std::string>() + "\"";
            }
        }
        return "expected an enum name or number";
    }
    static Json write(E v) {
        // Writes the name when there is one, otherwise the plain number; read() takes both forms.
        if constexpr (requires { EnumNames<E>::names; }) {
            int i = static_cast<int>(v);
            if (i >= 0 && i < static_cast<int>(std::size(EnumNames<E>::names)))
                return std::string(EnumNames<E>::names[i]);
        }
        return static_cast<int>(v);
    }
};

std::string describeTarget(const SceneObject* o);

// A reference can name an object that isn't built yet, so read() checks only the form and leaves
// the lookup to FieldContext::resolveLater. Success here therefore doesn't mean that the target
// exists; a missing or unsuitable one is reported when the binding runs.
template <class T>
struct FieldCodec<Ref<T>> {
    static std::string typeName() {
        if constexpr (std::is_same_v<T, SceneObject>)
            return "object";
        else if constexpr (std::is_same_v<T, Transform>)
            return "transform";
        else
            return "component";
    }
    static std::string read(Ref<T>& v, const Json& j, FieldContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return "";
        }
        // The empty test must come before [0], so that an empty string gets the error text too.
        if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '@')
            return "expected a reference \"@id\" or null";
        // The deferred binding writes through this pointer, so the field must stay at the same
        // address until then: its component must not be moved or destroyed, and a vector holding
        // it must not be resized.
        Ref<T>* slot = &v;
        ctx.resolveLater(j.get<std::string>(), [slot](SceneObject* o, Component* c) -> std::string {
            if constexpr (std::is_same_v<T, SceneObject>) {
                slot->reset(o);
            } else if constexpr (std::is_same_v<T, Transform>) {
                slot->reset(&o->transform());
            } else {
                // A component named by the id is used if it is a T. Otherwise the search falls
                // back to the object's own components, so "@car" can fill a field of any component
                // type that object has.
                T* t = c ? dynamic_cast<T*>(c) : nullptr;
                if (!t) t = o->getComponent<T>();
                if (!t)
                    return describeTarget(o) +
                           " has no component of the "
                           "required type";
                slot->reset(t);
            }
            return "";
        });
        return "";
    }
    // Gives the path of the target's object, or null, rather than the "@id" it was read from. For
    // a component the path doesn't tell which component it was.
    static Json write(const Ref<T>& v) {
        T* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>)
            return describeTarget(p);
        else
            return describeTarget(&p->gameObject());
    }
};

template <class V>
struct FieldCodec<std::vector<V>> {
    // Nests with the element type: a list of lists of floats is "float[][]".
    static std::string typeName() { return FieldCodec<V>::typeName() + "[]"; }
    static std::string read(std::vector<V>& v, const Json& j, FieldContext& ctx) {
        if (!j.is_array()) return "expected a list";
        v.clear();
        // Sized once, before any element is read, because reference elements hand out their
        // addresses for later binding; growing the vector step by step would move them and leave
        // those pointers dangling.
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            auto e = FieldCodec<V>::read(v[i], j[i], ctx);
            // Stops at the first bad element and puts its index before the message, as in "element
            // 1: expected a number". The vector keeps its new size, with default values from that
            // element on.
            if (!e.empty()) return "element " + std::to_string(i) + ": " + e;
        }
        return "";
    }
    static Json write(const std::vector<V>& v) {
        Json a = Json::array();
        for (auto& x : v) a.push_back(FieldCodec<V>::write(x));
        return a;
    }
};

}  // namespace ardun
