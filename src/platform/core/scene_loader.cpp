/*
 * Reads scene and prefab JSON and builds live objects and components from it, collecting every
 * problem found as text with file, object path and field. A LoadSession carries one load: it walks
 * the entries depth first, creating objects, reading component fields and pulling in prefabs as
 * nested scopes of ids. References between objects are queued during that walk and bound
 * afterwards by resolveAll, so an entry may refer to an id defined further on. Errors do not stop
 * the walk, but a load that added one to the caller's list returns null. SceneLoader keeps parsed
 * prefabs in a cache and hooks itself into a Runtime through install.
 */
#include "platform/core/scene_loader.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform/core/log.hpp"
#include "platform/core/text_file.hpp"
#include "platform/core/types.hpp"

namespace ardun {

namespace fs = std::filesystem;
using nlohmann::json;

// Joins the parts with ": " and leaves out an empty object path or field, so an error about a
// whole file reads "file: message" and one about a field reads "file: path: field: message".
std::string SceneLoadError::text() const {
    std::string s = file;
    if (!objectPath.empty()) s += ": " + objectPath;
    if (!field.empty()) s += ": " + field;
    return s + ": " + message;
}

static std::string lineColumn(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

namespace {

// Deeper documents than this are refused before they are parsed: the library's copies and
// comparisons of a value recurse, and nothing a scene, prefab or track needs comes near it.
constexpr int kMaxNesting = 100;
// Files read whole are refused beyond this: the biggest scene is a few hundred KiB.
constexpr size_t kMaxJsonBytes = size_t(16) << 20;

// The offset of the first '[' or '{' opened more than `limit` deep, or npos. Strings and
// comments are passed over as the parser passes over them.
size_t tooDeepAt(const std::string& text, int limit) {
    // Only the nesting is judged here; mismatched brackets are left for the parser to report. With
    // a limit of 100, a hundred open levels pass and the bracket that opens the 101st is returned.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. Without this, brackets inside strings would count as nesting.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Lands on the newline, which the loop then steps over. A comment that runs to the end
            // of the text hides no more brackets, so npos is the right answer.
            i = text.find('\n', i);
            if (i == std::string::npos) return i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) return i;
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

// The library's document builder, keeping where the parse stopped and why instead of
// throwing: a number beyond a double's range, for one, is reported as it is read.
class PositionedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
  public:
    // The false turns off the base class's own throwing. sax_parse is a template that calls
    // through the static type, so the parse_error below is used in place of the base's although
    // neither is virtual.
    explicit PositionedBuilder(json& out) : json_sax_dom_parser(out, false) {}
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        const std::string what = e.what();
        // A syntax error is placed where the parser stopped, a number too big for a double
        // where it starts.
        const bool syntax = dynamic_cast<const json::parse_error*>(&e) != nullptr;
        // Positions count characters from 1. A five-character number that ends at position 6 gives
        // 6 - 5 + 1 = 2, the place of its first character.
        position_ = syntax || token.size() >= position ? position : position - token.size() + 1;
        // Drop the library's "[json.exception.parse_error.101] parse error at line 1, ..." head.
        const auto pos = what.find(syntax ? ": " : "] ");
        message_ = pos == std::string::npos ? what : what.substr(pos + 2);
        // False tells the parser to stop, which makes sax_parse return false to parseJsonText with
        // the position and message kept here.
        return false;
    }
    std::size_t position_ = 0;
    std::string message_;
};

}  // namespace

// Returns true with the document in `out`, or false with a placed message in `error`. The depth
// check has to come before the parse, since the parse is what builds the nested value; a text
// refused there leaves `out` as the caller passed it.
bool parseJsonText(const std::string& text, json& out, std::string& error) {
    if (const size_t deep = tooDeepAt(text, kMaxNesting); deep != std::string::npos) {
        error = "nested deeper than " + std::to_string(kMaxNesting) + " levels at " +
                lineColumn(text, deep);
        return false;
    }
    PositionedBuilder builder(out);
    // The two trues make the parser refuse anything but blanks and comments after the document,
    // and skip comments instead of reporting them.
    if (json::sax_parse(text, &builder, json::input_format_t::json, true, true)) return true;
    // The builder's position counts from 1 and lineColumn wants an offset from 0. Zero is kept as
    // it is, because subtracting from it would wrap round to a huge number.
    error = "malformed JSON at " + lineColumn(text, builder.position_ ? builder.position_ - 1 : 0) +
            ": " + builder.message_;
    // A failed parse can leave a half-built document behind, so it is replaced by null before the
    // caller sees it.
    out = nullptr;
    return false;
}

// The file's text, or false with the reason in `error`.
static bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    switch (readTextFile(path, kMaxJsonBytes, text)) {
        case TextRead::Ok:
            return true;
        case TextRead::CannotOpen:
            error = "cannot open file";
            break;
        case TextRead::Folder:
            error = "is a folder, not a file";
            break;
        case TextRead::TooLong:
            // The limit is 16 << 20 bytes, so shifting back by 20 prints 16 and the message
            // follows the constant when it changes.
            error = "longer than " + std::to_string(kMaxJsonBytes >> 20) + " MiB";
            break;
        case TextRead::Failed:
            error = std::string("cannot read file: ") + std::strerror(errno);
            break;
    }
    return false;
}

// Either way of failing, reading or parsing, gives false with the reason in `error`; a file that
// cannot be read leaves `out` null. The message does not name the file, so callers add the path.
bool readJsonFile(const std::string& path, json& out, std::string& error) {
    std::string text;
    if (readWholeFile(path, text, error)) return parseJsonText(text, out, error);
    out = nullptr;
    return false;
}

namespace {
// The scenes folder of the innermost LoadSession alive, or null when none is. It points at the
// loader's own string and is one variable for the whole process, so sessions must nest and the
// loader must outlive its session.
const std::string* g_loadingDir = nullptr;
}

// Lets code that runs during a load, such as a field's read, find files beside the scenes without
// being handed the loader. Outside a load it returns an empty string, never a dangling reference.
const std::string& SceneLoader::loadingScenesDir() {
    static const std::string none;
    return g_loadingDir ? *g_loadingDir : none;
}

// One load of one file (and the prefabs it pulls in).
class LoadSession : public FieldContext {
  public:
    // The previous folder is saved in the initialiser list, before the body replaces it. The
    // destructor puts it back, so a load started inside another one leaves the outer load's folder
    // in force when it ends.
    LoadSession(SceneLoader& loader, Scene& scene, std::string file,
                std::vector<SceneLoadError>& errors)
        : loader_(loader),
          scene_(scene),
          file_(std::move(file)),
          errors_(errors),
          previousDir_(g_loadingDir) {
        g_loadingDir = &loader.scenesDir();
    }
    ~LoadSession() override { g_loadingDir = previousDir_; }

    // What an id stands for. An id on an object leaves `component` null; an id on a component
    // fills both, so a reference with a child path can still start from the component's object.
    struct Target {
        SceneObject* object = nullptr;
        Component* component = nullptr;
    };
    // The ids of one file or one placement of a prefab. `parent` is the index of the enclosing
    // scope, -1 for the outermost.
    struct Scope {
        std::map<std::string, Target> ids;
        int parent = -1;
    };
    // A reference waiting for resolveAll. Scope, file, object path and field are copied when the
    // reference is read, because the session's current values have moved on by the time it is
    // bound or reported.
    struct Pending {
        std::string ref;
        int scope;
        std::string file, objectPath, field;
        std::function<std::string(SceneObject*, Component*)> bind;
        // The field whose read asked for the binding: a later read of the same field (an
        // extend or override setting it again) replaces the value, and the earlier
        // bindings with it, which may point into storage that read has freed.
        Component* owner = nullptr;
        const FieldInfo* info = nullptr;
    };

    // Scopes are handed round as indexes, since growing the vector moves them. They stay for the
    // whole session even after their prefab is built: waiting references look ids up through them.
    int newScope(int parent) {
        scopes_.push_back(Scope{{}, parent});
        return static_cast<int>(scopes_.size()) - 1;
    }

    // Files the message under the file being read now. resolveAll must not use it, because by then
    // `file_` is no longer the file that held the reference.
    void error(const std::string& path, const std::string& field, const std::string& msg) {
        errors_.push_back({file_, path, field, msg});
    }

    // Called from inside a field's read, which is when the session's path, field, owner and scope
    // describe that field. `bind` runs later with the object and component found and returns an
    // error text, empty when it worked.
    void resolveLater(const std::string& ref,
                      std::function<std::string(SceneObject*, Component*)> bind) override {
        pending_.push_back(
            {ref, scope_, file_, objectPath_, field_, std::move(bind), owner_, info_});
    }

    // The first definition keeps the id and a second is reported. Only the current scope is
    // checked, so a prefab placed twice may use the same ids each time, and an inner id may hide
    // an outer one.
    void defineId(const std::string& id, Target t, const std::string& path) {
        auto& ids = scopes_[scope_].ids;
        if (ids.count(id)) {
            error(path, "id", "duplicate id \"" + id + "\"");
            return;
        }
        ids[id] = t;
    }

    // Builds one object entry (and its subtree) under `parent`.
    SceneObject* buildObject(const json& j, SceneObject* parent, const std::string& parentPath) {
        // A failed entry gives null and the caller carries on with its siblings, so one load
        // reports as many mistakes as it can.
        if (!j.is_object()) {
            error(parentPath, "", "expected an object entry {...}");
            return nullptr;
        }
        // "prefab" is tested before "extend", so an entry with both is built as a prefab, and
        // "extend" is then reported as an unknown key.
        if (j.contains("prefab")) return buildPrefabInstance(j, parent, parentPath);
        if (j.contains("extend")) return extendObject(j, parentPath);
        static const std::set<std::string> keys = {"id",       "name",     "tag",    "active",
                                                   "position", "rotation", "scale",  "components",
                                                   "children", "survive",  "comment"};
        std::string name = "Object";
        if (j.contains("name")) {
            if (j["name"].is_string())
                name = j["name"].get<std::string>();
            else
                error(parentPath, "name", "expected a string");
        }
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) error(path, k, "unknown object key");
        SceneObject& o = scene_.createObject(name, parent);
        // Keys come before components and children, so the object's id is already known when a
        // child entry extends it. Components are finished, OnFieldsRead included, before the first
        // child is built.
        applyObjectKeys(o, j, path);
        if (j.contains("components")) buildComponents(o, j["components"], path, false);
        if (j.contains("children")) {
            if (!j["children"].is_array())
                error(path, "children", "expected a list");
            else
                for (auto& ch : j["children"]) buildObject(ch, &o, path);
        }
        return &o;
    }

    // {"extend": "@id/child", ...}: adds components and children to an object built earlier
    // in the file (for example one a track built from its data) and may change its keys.
    SceneObject* extendObject(const json& j, const std::string& parentPath) {
        static const std::set<std::string> keys = {"extend",     "tag",      "active",
                                                   "position",   "rotation", "scale",
                                                   "components", "children", "comment"};
        // rfind with position 0 can match only at the very start, so this tests that the text
        // begins with '@'.
        if (!j["extend"].is_string() || j["extend"].get<std::string>().rfind('@', 0) != 0) {
            error(parentPath, "extend", "expected a reference \"@id\" or \"@id/child/path\"");
            return nullptr;
        }
        std::string ref = j["extend"].get<std::string>();
        // "@car/Body/Hull" splits at the first slash into id "car" and child path "Body/Hull";
        // without a slash the whole body is the id.
        std::string body = ref.substr(1), id = body, child;
        if (auto slash = body.find('/'); slash != std::string::npos) {
            id = body.substr(0, slash);
            child = body.substr(slash + 1);
        }
        // Looked up at once and not queued like a field's reference, because the components and
        // children below need the object now. That is why the target must be built earlier in the
        // file.
        const Target* t = lookup(id, scope_);
        SceneObject* o = t ? t->object : nullptr;
        if (o && !child.empty()) o = o->findChild(child);
        if (!o) {
            error(parentPath, "extend", "nothing built earlier answers to " + ref);
            return nullptr;
        }
        // The path comes from the object itself: it stays where it was built, whatever entry the
        // extend is written under.
        std::string path = o->path();
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) error(path, k, "unknown key for an extended object");
        // Copying just the permitted keys matters: applyObjectKeys would also act on "id", "name"
        // or "survive", which have been reported as unknown for an extended object.
        json keysOnly = json::object();
        for (auto k : {"tag", "active", "position", "rotation", "scale"})
            if (j.contains(k)) keysOnly[k] = j[k];
        applyObjectKeys(*o, keysOnly, path);
        if (j.contains("components")) buildComponents(*o, j["components"], path, true);
        if (j.contains("children")) {
            if (!j["children"].is_array())
                error(path, "children", "expected a list");
            else
                for (auto& ch : j["children"]) buildObject(ch, o, path);
        }
        return o;
    }

    // Shared by plain objects, extended ones, prefab placements and overrides; the callers other
    // than buildObject pass a filtered copy holding the keys they allow. A missing key leaves the
    // object's value alone, and a bad one is reported while the others are still applied.
    void applyObjectKeys(SceneObject& o, const json& j, const std::string& path) {
        if (j.contains("id")) {
            // The empty string is refused along with other types, so that an id can be written in
            // a reference.
            if (!j["id"].is_string() || j["id"].get<std::string>().empty())
                error(path, "id", "expected a non-empty string");
            else
                defineId(j["id"].get<std::string>(), {&o, nullptr}, path);
        }
        if (j.contains("name") && j["name"].is_string()) o.name = j["name"].get<std::string>();
        if (j.contains("tag")) {
            if (j["tag"].is_string())
                o.tag = j["tag"].get<std::string>();
            else
                error(path, "tag", "expected a string");
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean())
                o.setActive(j["active"].get<bool>());
            else
                error(path, "active", "expected true or false");
        }
        if (j.contains("survive")) {
            // A false adds a null entry, which loadText passes over when it hands the survivors to
            // the runtime.
            if (j["survive"].is_boolean())
                survivors_.push_back(j["survive"].get<bool>() ? &o : nullptr);
            else
                error(path, "survive", "expected true or false");
        }
        // Scratch space shared by the three vectors below; it is used only after readFloats has
        // returned an empty error.
        float f[3];
        if (j.contains("position")) {
            auto e = readFloats(j["position"], f, 3, 3);
            if (e.empty())
                o.transform().setLocalPosition({f[0], f[1], f[2]});
            else
                error(path, "position", e);
        }
        if (j.contains("rotation")) {
            auto e = readFloats(j["rotation"], f, 3, 3);
            if (e.empty())
                o.transform().setLocalRotation(Quat::euler(f[0], f[1], f[2]));
            else
                error(path, "rotation", e + " (Euler degrees)");
        }
        if (j.contains("scale")) {
            auto e = readFloats(j["scale"], f, 3, 3);
            if (e.empty())
                o.transform().setLocalScale({f[0], f[1], f[2]});
            else
                error(path, "scale", e);
        }
    }

    // `mergeByType`: an entry whose type the object already has sets that component's fields.
    void buildComponents(SceneObject& o, const json& list, const std::string& path,
                         bool mergeByType) {
        if (!list.is_array()) {
            error(path, "components", "expected a list");
            return;
        }
        for (auto& cj : list) {
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                error(path, "components", "each component needs a \"type\" string");
                continue;
            }
            std::string typeName = cj["type"].get<std::string>();
            const ComponentType* type = TypeRegistry::instance().find(typeName);
            if (!type) {
                // The entry is skipped with its fields, as there is no type to check them against;
                // the rest of the list is still read.
                error(path, typeName, "unknown component type \"" + typeName + "\"");
                continue;
            }
            Component* c = nullptr;
            // The first component of the type is taken, so with two of one type on an object a
            // merge cannot reach the second. Two entries of one new type in a merged list end up
            // in one component, because the second finds what the first attached.
            if (mergeByType)
                for (auto& existing : o.components())
                    if (existing->type() == type) {
                        c = existing.get();
                        break;
                    }
            if (!c) c = &o.attach(type->create());
            // The library keeps an object's keys sorted, so fields are read in alphabetical order
            // and not as written. A field's read must not count on another field having been read
            // before it; work that needs several belongs in OnFieldsRead.
            for (auto& [k, v] : cj.items()) {
                if (k == "type" || k == "comment") continue;
                if (k == "id") {
                    if (!v.is_string() || v.get<std::string>().empty())
                        error(path, typeName + ".id", "expected a non-empty string");
                    else
                        defineId(v.get<std::string>(), {&o, c}, path);
                    continue;
                }
                if (k == "enabled") {
                    if (v.is_boolean())
                        c->setEnabled(v.get<bool>());
                    else
                        error(path, typeName + ".enabled", "expected true or false");
                    continue;
                }
                const FieldInfo* f = type->field(k);
                std::string fieldName = fmt::format("{}.{}", typeName, k);
                if (!f) {
                    error(path, fieldName, "unknown field");
                    continue;
                }
                // Set before the read, because resolveLater copies them into any reference the
                // read queues.
                objectPath_ = path;
                field_ = std::move(fieldName);
                // The insert fails when this component's field was read before, as when an
                // override sets it again. The waiting bindings of the earlier read are dropped
                // here, before the new read can queue its own under the same owner and field.
                if (!fieldsRead_.insert({c, f}).second)
                    std::erase_if(pending_,
                                  [&](const Pending& p) { return p.owner == c && p.info == f; });
                owner_ = c;
                info_ = f;
                std::string e = f->read(*c, v, *this);
                // Cleared so that a reference queued outside a field's read is not tied to this
                // field and dropped by a later read of it.
                owner_ = nullptr;
                info_ = nullptr;
                // Uses `field_` because `fieldName` has been moved into it.
                if (!e.empty()) error(path, field_, e + " (field type " + f->typeName + ")");
            }
            // Runs once per entry, after its fields, so a component that a later override or
            // extend merges into gets the call again and must cope with that. References are not
            // bound yet at this point: resolveAll comes after the whole build.
            std::string built = c->OnFieldsRead();
            if (!built.empty()) error(path, typeName, built);
        }
    }

    SceneObject* buildPrefabInstance(const json& j, SceneObject* parent,
                                     const std::string& parentPath) {
        static const std::set<std::string> keys = {
            "prefab", "id",        "name",       "tag",      "active",  "position", "rotation",
            "scale",  "overrides", "components", "children", "survive", "comment",  "part"};
        if (!j["prefab"].is_string()) {
            error(parentPath, "prefab", "expected a prefab name");
            return nullptr;
        }
        std::string prefab = j["prefab"].get<std::string>();
        // The name to use in messages before the prefab is built: the entry's own if it has one,
        // otherwise the prefab's.
        std::string label =
            j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : prefab;
        std::string path = parentPath.empty() ? label : parentPath + "/" + label;
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) error(path, k, "unknown object key");
        std::string part;
        if (j.contains("part")) {
            if (!j["part"].is_string() || j["part"].get<std::string>().empty()) {
                error(path, "part", "expected the path of a child in the prefab");
                return nullptr;
            }
            part = j["part"].get<std::string>();
        }
        // Once this returns, the file and scope are again those of the including file, so the
        // keys, overrides and children below are reported and looked up there.
        SceneObject* root = buildPrefabBody(prefab, parent, parentPath, path, part);
        if (!root) return nullptr;
        // The root now has the name its own file gave it, which may differ from the label. The
        // path is worked out again after the placement keys, since "name" among them can rename
        // the root.
        path = parentPath.empty() ? root->name : parentPath + "/" + root->name;
        // Placement keys apply in the including file's scope.
        json placement = json::object();
        for (auto k : {"id", "name", "tag", "active", "position", "rotation", "scale", "survive"})
            if (j.contains(k)) placement[k] = j[k];
        applyObjectKeys(*root, placement, path);
        path = parentPath.empty() ? root->name : parentPath + "/" + root->name;
        // Overrides come before added components and children, so their paths match what the
        // prefab itself built and not the additions of this entry.
        if (j.contains("overrides")) applyOverrides(*root, j["overrides"], path);
        // Without merging, each entry attaches another component even if the prefab has one of
        // that type; changing an existing one is done through "overrides" with an empty path.
        if (j.contains("components")) buildComponents(*root, j["components"], path, false);
        if (j.contains("children")) {
            if (!j["children"].is_array())
                error(path, "children", "expected a list");
            else
                for (auto& ch : j["children"]) buildObject(ch, root, path);
        }
        return root;
    }

    // The prefab's object, or with `part` ("Body", "Body/Hull") only that child of it.
    SceneObject* buildPrefabBody(const std::string& prefab, SceneObject* parent,
                                 const std::string& parentPath, const std::string& path,
                                 const std::string& part = {}) {
        // The stack holds the prefabs being built at this moment, so placing one twice side by
        // side is fine and meeting it inside itself is not. With a and b open, asking for a again
        // reports "a -> b -> a". Without the check the recursion would not end.
        for (auto& p : prefabStack_)
            if (p == prefab) {
                std::string chain;
                for (auto& q : prefabStack_) chain += q + " -> ";
                chain += prefab;
                error(path, "prefab", "prefab cycle: " + chain);
                return nullptr;
            }
        std::string err;
        // Points into the loader's cache. It stays valid while nested prefabs add their own
        // entries, because a std::map does not move its elements.
        const json* pj = loader_.prefabJson(prefab, err);
        if (!pj) {
            error(path, "prefab", "prefab \"" + prefab + "\": " + err);
            return nullptr;
        }
        if (!pj->is_object() || !pj->contains("object")) {
            error(path, "prefab", "prefab \"" + prefab + "\" has no \"object\" entry");
            return nullptr;
        }
        const json* entry = &(*pj)["object"];
        if (!part.empty() && !(entry = childEntry(*entry, part))) {
            error(path, "part", "prefab \"" + prefab + "\" has no child \"" + part + "\"");
            return nullptr;
        }
        // Errors inside the prefab should name its own file, and its ids get a scope below the
        // current one. References in the prefab can therefore reach ids of the file that places
        // it, while that file cannot reach ids defined inside the prefab.
        std::string savedFile = file_;
        int savedScope = scope_;
        file_ = loader_.prefabPath(prefab);
        scope_ = newScope(savedScope);
        prefabStack_.push_back(prefab);
        SceneObject* root = buildObject(*entry, parent, parentPath);
        prefabStack_.pop_back();
        file_ = savedFile;
        scope_ = savedScope;
        return root;
    }

    // The entry of a child of an object entry by a path of names ("a/b"), or null.
    static const json* childEntry(const json& entry, const std::string& path) {
        // Works on the JSON before anything is built. It sees children whose "name" is written in
        // the entry, so one placed by "prefab" without a name, or living inside a nested prefab,
        // is not found.
        const json* at = &entry;
        size_t from = 0;
        while (from <= path.size()) {
            size_t slash = path.find('/', from);
            // For "Body/Hull" the slash is at 4, so the first name is 4 characters from 0, "Body";
            // `from` becomes 5 and the next search finds no slash, so the rest, "Hull", is the
            // last name.
            std::string name = path.substr(from, slash == std::string::npos ? slash : slash - from);
            const json* next = nullptr;
            if (at->is_object() && at->contains("children") && (*at)["children"].is_array())
                for (auto& ch : (*at)["children"])
                    if (ch.is_object() && ch.contains("name") && ch["name"].is_string() &&
                        ch["name"].get<std::string>() == name) {
                        next = &ch;
                        break;
                    }
            if (!next) return nullptr;
            at = next;
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return at;
    }

    // Overrides run in list order, so a later one wins over an earlier one on the same child, and
    // a rename changes the name that later paths must use.
    void applyOverrides(SceneObject& root, const json& list, const std::string& rootPath) {
        if (!list.is_array()) {
            error(rootPath, "overrides", "expected a list");
            return;
        }
        static const std::set<std::string> keys = {"path",     "name",     "tag",   "active",
                                                   "position", "rotation", "scale", "components",
                                                   "id",       "comment"};
        for (auto& ov : list) {
            if (!ov.is_object()) {
                error(rootPath, "overrides", "each override is an object {\"path\": ...}");
                continue;
            }
            if (ov.contains("path") && !ov["path"].is_string()) {
                error(rootPath, "overrides", "an override's \"path\" is a string");
                continue;
            }
            // A missing path means the empty one, which matchChildren answers with the prefab's
            // root.
            const std::string sub = ov.value("path", std::string());
            const std::vector<SceneObject*> targets = matchChildren(root, sub);
            if (targets.empty()) {
                error(rootPath, "overrides", "no child \"" + sub + "\" in the prefab");
                continue;
            }
            const std::string where = sub.empty() ? rootPath : fmt::format("{}/{}", rootPath, sub);
            for (auto& [k, v] : ov.items())
                if (!keys.count(k)) error(where, k, "unknown override key");
            // One id cannot stand for several objects. The test is on the children matched, not on
            // the '*', so a wildcard that finds a single child may still set an id or a name.
            if (targets.size() > 1 && (ov.contains("id") || ov.contains("name"))) {
                error(where, "overrides", "an override of several children sets no id or name");
                continue;
            }
            json keysOnly = json::object();
            for (auto k : {"id", "name", "tag", "active", "position", "rotation", "scale"})
                if (ov.contains(k)) keysOnly[k] = ov[k];
            for (SceneObject* target : targets) {
                const std::string path = target == &root ? rootPath : target->path();
                applyObjectKeys(*target, keysOnly, path);
                // Merging by type lets an override set a few fields of a component the prefab
                // already has; a type the child lacks is attached as new.
                if (ov.contains("components"))
                    buildComponents(*target, ov["components"], path, true);
            }
        }
    }

    // The children a path of names ("a/b") leads to, or the root for an empty path. A name
    // ending in '*' stands for every child whose name begins with the rest ("Vehicle*").
    static std::vector<SceneObject*> matchChildren(SceneObject& root, const std::string& path) {
        // `at` holds all objects matched so far and is replaced level by level. It becomes empty
        // as soon as a name matches nothing, which ends the loop and tells applyOverrides to
        // report the path.
        std::vector<SceneObject*> at{&root};
        for (size_t from = 0; !path.empty() && !at.empty();) {
            const size_t slash = path.find('/', from);
            std::string name = path.substr(from, slash == std::string::npos ? slash : slash - from);
            const bool any = !name.empty() && name.back() == '*';
            if (any) name.pop_back();
            std::vector<SceneObject*> next;
            for (SceneObject* o : at)
                for (SceneObject* c : o->children())
                    if (any ? c->name.starts_with(name) : c->name == name) {
                        next.push_back(c);
                        if (!any) break;
                    }
            at = std::move(next);
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return at;
    }

    // Searches from the given scope outwards, so the nearest definition wins. The result points
    // into the scope's map; callers use it at once, before more ids or scopes are added.
    const Target* lookup(const std::string& id, int scope) const {
        for (int s = scope; s >= 0; s = scopes_[s].parent) {
            auto it = scopes_[s].ids.find(id);
            if (it != scopes_[s].ids.end()) return &it->second;
        }
        return nullptr;
    }

    // Must run after everything is built, as ids may be defined after their use, and before the
    // session ends, as the queue goes with it. A binding must not queue further references,
    // because the loop is walking that list.
    void resolveAll() {
        for (auto& p : pending_) {
            // Drops the first character without looking at it, so whoever calls resolveLater must
            // pass a reference that starts with '@'.
            std::string body = p.ref.substr(1);
            std::string id = body, child;
            if (auto slash = body.find('/'); slash != std::string::npos) {
                id = body.substr(0, slash);
                child = body.substr(slash + 1);
            }
            const Target* t = lookup(id, p.scope);
            // An id named in a prefab's "needs" has no object when the prefab is checked alone;
            // its field stays unbound and nothing is reported.
            if (!t && external_.count(id)) continue;
            if (!t) {
                errors_.push_back({p.file, p.objectPath, p.field, "dangling reference " + p.ref});
                continue;
            }
            SceneObject* o = t->object;
            Component* c = t->component;
            // A child path leads to an object, so the component that the id may have named no
            // longer applies and the binding gets null for it.
            if (!child.empty()) {
                o = o->findChild(child);
                c = nullptr;
                if (!o) {
                    errors_.push_back(
                        {p.file, p.objectPath, p.field,
                         "dangling reference " + p.ref + ": no child \"" + child + "\""});
                    continue;
                }
            }
            std::string e = p.bind(o, c);
            if (!e.empty()) errors_.push_back({p.file, p.objectPath, p.field, e});
        }
        pending_.clear();
    }

    // Kept here until loadText knows the load worked, so a scene that failed hands nothing to the
    // runtime.
    std::vector<SceneObject*> survivors_;
    // Index of the scope that new ids go into and lookups start from. Scope 0, made with the
    // session, belongs to the file the load began with.
    int scope_ = 0;
    // Checking a prefab on its own: the ids it expects from the file that places it
    // (its "needs"), whose references are left unbound instead of reported.
    std::set<std::string> external_;

  private:
    SceneLoader& loader_;
    Scene& scene_;
    std::string file_;
    std::vector<SceneLoadError>& errors_;
    std::vector<Scope> scopes_{Scope{}};
    std::vector<Pending> pending_;
    std::vector<std::string> prefabStack_;
    std::string objectPath_, field_;
    Component* owner_ = nullptr;
    const FieldInfo* info_ = nullptr;
    // Which fields of which components this session has read; a second read of the same pair makes
    // buildComponents drop the first one's waiting references.
    std::set<std::pair<Component*, const FieldInfo*>> fieldsRead_;
    const std::string* previousDir_;
};

// A std::map, because prefabJson hands out pointers to its values and nested prefabs add entries
// while those pointers are in use.
struct SceneLoader::PrefabCache {
    std::map<std::string, json> byName;
};

SceneLoader::SceneLoader(std::string scenesDir)
    : dir_(std::move(scenesDir)), prefabCache_(std::make_unique<PrefabCache>()) {}
// The destructor and the moves are defaulted here and not in the header, because destroying the
// unique_ptr needs the complete PrefabCache.
SceneLoader::~SceneLoader() = default;
SceneLoader::SceneLoader(SceneLoader&&) noexcept = default;
SceneLoader& SceneLoader::operator=(SceneLoader&&) noexcept = default;

std::string SceneLoader::scenePath(const std::string& n) const {
    return dir_ + "/" + n + ".scene.json";
}
std::string SceneLoader::prefabPath(const std::string& n) const {
    return dir_ + "/prefabs/" + n + ".prefab.json";
}

// Accepts letters, digits, '_' and '-'. Refusing '/' and '.' keeps a name from leading to another
// folder when it is put into a path. The cast is needed because isalnum is undefined for negative
// char values.
bool SceneLoader::isPlainName(const std::string& n) {
    if (n.empty()) return false;
    for (char ch : n)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) return false;
    return true;
}

// The name is checked first, so a name that is not plain never reaches the file system.
bool SceneLoader::sceneExists(const std::string& n) const {
    return isPlainName(n) && fs::exists(scenePath(n));
}

// Returns the parsed file, or null with `error` set. A prefab is read once per loader, so later
// changes to the file are not noticed; a failed read is not cached and is tried again next time.
// The cache is asked before the name is checked, which lets validateFile supply a document under
// whatever name its file has.
const json* SceneLoader::prefabJson(const std::string& name, std::string& error) {
    auto it = prefabCache_->byName.find(name);
    if (it != prefabCache_->byName.end()) return &it->second;
    // Prefab names become file names: keep them plain so a scene cannot reach outside.
    if (!isPlainName(name)) {
        error = "not a valid prefab name";
        return nullptr;
    }
    json j;
    if (!readJsonFile(prefabPath(name), j, error)) {
        // Compares with the exact text readWholeFile sets, so the two strings must change
        // together.
        if (error == "cannot open file") error = "no file " + prefabPath(name);
        return nullptr;
    }
    return &(prefabCache_->byName[name] = std::move(j));
}

// Parses, builds, binds, then decides. Errors are added to the caller's list, so success is judged
// by whether the count grew and not by whether the list is empty. `label` names the source in
// messages; `sceneName` becomes the scene's name.
std::unique_ptr<Scene> SceneLoader::loadText(const std::string& text, const std::string& label,
                                             const std::string& sceneName,
                                             std::vector<SceneLoadError>& errors) {
    json j;
    std::string err;
    if (!parseJsonText(text, j, err)) {
        errors.push_back({label, "", "", err});
        return nullptr;
    }
    size_t before = errors.size();
    auto scene = std::make_unique<Scene>(sceneName);
    // Declared after the scene it refers to, so it is destroyed first.
    LoadSession s(*this, *scene, label, errors);
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        errors.push_back({label, "", "", "a scene file is {\"objects\": [...]}"});
        return nullptr;
    }
    for (auto& [k, v] : j.items())
        if (k != "objects" && k != "comment" && k != "description")
            errors.push_back({label, "", k, "unknown scene key"});
    // Top-level entries are built in file order, which is what lets an "extend" find an object
    // from an earlier one.
    for (auto& o : j["objects"]) s.buildObject(o, nullptr, "");
    s.resolveAll();
    if (errors.size() != before) return nullptr;
    if (Runtime* rt = Runtime::current())
        for (auto* o : s.survivors_)
            if (o) rt->dontDestroyOnLoad(*o);
    return scene;
}

// Takes any path and does not check the name; loadScene is the entry that limits names to scenes
// in the loader's folder.
std::unique_ptr<Scene> SceneLoader::loadFile(const std::string& path, const std::string& name,
                                             std::vector<SceneLoadError>& errors) {
    std::string text, error;
    if (!readWholeFile(path, text, error)) {
        errors.push_back({path, "", "", error});
        return nullptr;
    }
    return loadText(text, path, name, errors);
}

std::unique_ptr<Scene> SceneLoader::loadScene(const std::string& name,
                                              std::vector<SceneLoadError>& errors) {
    if (!sceneExists(name)) {
        errors.push_back({scenePath(name), "", "", "no scene named \"" + name + "\""});
        return nullptr;
    }
    return loadFile(scenePath(name), name, errors);
}

// Runs in a session of its own whose outer scope is empty, so a reference in the prefab can reach
// ids of the prefab but not those of the scene it is placed in.
SceneObject* SceneLoader::instantiatePrefab(Scene& scene, const std::string& prefab,
                                            SceneObject* parent,
                                            std::vector<SceneLoadError>& errors) {
    size_t before = errors.size();
    // The label stands in for a file in errors raised before the prefab's own file becomes
    // current, such as an unknown prefab name.
    LoadSession s(*this, scene, "(instantiate)", errors);
    SceneObject* root = s.buildPrefabBody(prefab, parent, parent ? parent->path() : "", prefab);
    s.resolveAll();
    if (errors.size() != before) {
        if (root) {
            // Built but broken: take it out again before anything can run it.
            if (Runtime* rt = Runtime::current()) {
                rt->destroy(*root);
            }
        }
        return nullptr;
    }
    return root;
}

// Builds the file for its errors alone and drops the result; an empty list means it loaded. A
// prefab is built in a scratch scene, anything else goes through loadFile as a scene.
std::vector<SceneLoadError> SceneLoader::validateFile(const std::string& path) {
    std::vector<SceneLoadError> errors;
    std::string stem = fs::path(path).filename().string();
    bool isPrefab = stem.size() > 12 && stem.ends_with(".prefab.json");
    if (isPrefab) {
        // 12 is the length of ".prefab.json", so "car.prefab.json", 15 characters, leaves "car".
        // The test above asks for more than 12 so that the name is not empty.
        std::string name = stem.substr(0, stem.size() - 12);
        Scene scratch("validate");
        std::string err;
        json j;
        if (!readJsonFile(path, j, err)) {
            errors.push_back({path, "", "", err});
            return errors;
        }
        // Put in the cache so that buildPrefabBody uses the file at `path`, which need not lie in
        // the loader's folder. It is a copy because "needs" is read from `j` below. The entry is
        // erased at the end, so a later load reads the prefab from its usual place.
        prefabCache_->byName[name] = j;
        LoadSession s(*this, scratch, path, errors);
        if (j.is_object() && j.contains("needs")) {
            const json& needs = j["needs"];
            // A wrong entry is reported once for the whole list, while the ids that are strings
            // still count as external and do not add dangling references on top.
            bool ok = needs.is_array();
            for (const auto& id : ok ? needs : json::array())
                if (id.is_string())
                    s.external_.insert(id.get<std::string>());
                else
                    ok = false;
            if (!ok) errors.push_back({path, "", "needs", "expected a list of ids"});
        }
        s.buildPrefabBody(name, nullptr, "", name);
        s.resolveAll();
        prefabCache_->byName.erase(name);
        return errors;
    }
    // 11 is the length of ".scene.json"; a file with another ending keeps its full name as the
    // scene's name.
    std::string name = stem.ends_with(".scene.json") ? stem.substr(0, stem.size() - 11) : stem;
    loadFile(path, name, errors);
    return errors;
}

// An empty list can mean an empty file entry or a failure, so callers tell them apart by `error`.
// Entries that are not strings are passed over without a message.
std::vector<std::string> SceneLoader::readBuildList(std::string& error) const {
    json j;
    std::vector<std::string> out;
    if (!readJsonFile(dir_ + "/build_list.json", j, error)) {
        error = dir_ + "/build_list.json: " + error;
        return out;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        error = dir_ + "/build_list.json: expected {\"scenes\": [...]}";
        return out;
    }
    for (auto& s : j["scenes"])
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

// Both factories keep `this`, so the loader must stay at the same address, neither moved nor
// destroyed, for as long as the runtime may load scenes or make prefabs. A build list that cannot
// be read is logged and leaves the runtime's list as it was; the factories are set all the same.
void SceneLoader::install(Runtime& rt) {
    std::string err;
    auto list = readBuildList(err);
    if (!err.empty())
        logLine(err);
    else
        rt.setBuildList(list);
    // Joins the session's errors into one text, a line each, because the runtime's factory has a
    // single string for them. A null scene tells the runtime that the load failed.
    rt.setSceneFactory([this](const std::string& name, std::string& error) {
        std::vector<SceneLoadError> errors;
        auto scene = loadScene(name, errors);
        for (auto& e : errors) {
            if (!error.empty()) error += "\n";
            error += e.text();
        }
        return scene;
    });
    // The same for prefabs, except that the object is built straight into the scene the runtime
    // passes, which is already running, and not into a new one.
    rt.setPrefabFactory([this](Scene& scene, const std::string& prefab, SceneObject* parent,
                               std::string& error) -> SceneObject* {
        std::vector<SceneLoadError> errors;
        SceneObject* o = instantiatePrefab(scene, prefab, parent, errors);
        for (auto& e : errors) {
            if (!error.empty()) error += "\n";
            error += e.text();
        }
        return o;
    });
}

}  // namespace ardun
