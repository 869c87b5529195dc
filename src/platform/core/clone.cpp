/*
 * Copies a tree of scene objects by walking it from the top down, creating each object and
 * rebuilding its components through their registered types and field lists. The finished copy is
 * hung under its parent, posed, and only then handed to the runtime, provided its scene is the one
 * running.
 */
#include "platform/core/clone.hpp"

#include <string_view>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {
namespace {

// Reference fields are left out, so nothing is ever bound later.
class NoReferences : public FieldContext {
  public:
    void resolveLater(const std::string&,
                      std::function<std::string(SceneObject*, Component*)>) override {}
};

// Arrays count as their element type: "transform[]" is cut to "transform" and matches, while
// "float[]" becomes "float" and is copied.
bool isReference(std::string_view typeName) {
    if (typeName.ends_with("[]")) typeName.remove_suffix(2);
    return typeName == "object" || typeName == "transform" || typeName == "component";
}

SceneObject& copyTree(const SceneObject& from, Scene& scene, SceneObject* parent) {
    SceneObject& to = scene.createObject(from.name, parent);
    to.tag = from.tag;
    to.setActive(from.activeSelf());
    const Transform& t = from.transform();
    to.transform().setLocalPosition(t.localPosition());
    to.transform().setLocalRotation(t.localRotation());
    to.transform().setLocalScale(t.localScale());
    NoReferences none;
    for (const auto& c : from.components()) {
        if (c->destroyPending()) continue;
        const ComponentType* type = c->type();
        if (!type) continue;
        std::unique_ptr<Component> copy = type->create();
        for (const FieldInfo& f : type->fields)
            if (!isReference(f.typeName)) f.read(*copy, f.write(*c), none);
        // A new component starts enabled, so this changes something only where the source is
        // disabled.
        to.attach(std::move(copy)).setEnabled(c->enabled());
    }
    for (const SceneObject* child : from.children())
        if (!child->destroyPending()) copyTree(*child, scene, &to);
    return to;
}

}  // namespace

SceneObject& cloneObject(const SceneObject& original, Vec3 position, Quat rotation,
                         SceneObject* parent) {
    // Built apart from the live scene, so no Awake runs before every field is copied.
    Scene& scene = *original.scene();
    // Built as a root, so the walk over the original's children cannot meet the copy even when
    // `parent` is the original itself.
    SceneObject& copy = copyTree(original, scene, nullptr);
    copy.setParent(parent, false);
    copy.transform().setPosition(position);
    copy.transform().setRotation(rotation);
    if (Runtime* rt = Runtime::current(); rt && rt->hasScene() && &rt->scene() == &scene)
        rt->bringToLife(copy);
    return copy;
}

}  // namespace ardun
