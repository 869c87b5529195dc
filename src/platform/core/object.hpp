// Scene objects: name, tag, activation, hierarchy, transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace ardun {

class Component;
class Scene;
class SceneObject;

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& gameObject() const { return owner_; }
    Transform* parent() const;
    Transform* root();

    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
    void setLocalPosition(Vec3 p) {
        localPos_ = p;
        touch();
    }
    void setLocalRotation(Quat q) {
        localRot_ = q.normalized();
        touch();
    }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        touch();
    }
    void setLocalEulerAngles(Vec3 deg) {
        localRot_ = Quat::euler(deg);
        touch();
    }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    // Product of the scales up the hierarchy (exact for unrotated or uniform scales).
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    Mat4 localToWorld() const;
    Mat4 worldToLocal() const { return localToWorld().inverse(); }
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }
    // Directions with scale applied, as for offsets and velocities in scaled frames.
    Vec3 transformVector(Vec3 local) const;
    Vec3 inverseTransformVector(Vec3 world) const;

    void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
    void rotate(Vec3 eulerDeg);  // about the object's own axes
    void lookAt(Vec3 target, Vec3 up = Vec3::up());

    // Hierarchy passthroughs, for code that thinks in transforms.
    size_t childCount() const;
    Transform* child(size_t i) const;
    Transform* find(std::string_view path) const;
    void setParent(Transform* parent, bool keepWorld = true);

    // Lifetime shared with the owning object, for Ref<Transform>.
    const std::shared_ptr<LifeToken>& lifeToken() const;

    // Change stamps: every change of a local value or of the parent gives the transform a
    // new stamp from one counter, so a cache of a world pose can tell whether it is still
    // good by comparing the latest stamp up the hierarchy with the one it was made at.
    std::uint64_t stamp() const { return stamp_; }
    std::uint64_t hierarchyStamp() const;

    // A watched transform leaves its stamp in one place shared by all watched ones whenever
    // it changes, so a cache over many still objects (the physics world's static colliders)
    // can tell with one comparison that none of them moved.
    void watch() { watched_ = true; }
    static std::uint64_t lastWatchedChange() { return watchedStamp_; }

  private:
    friend class SceneObject;
    void touch() {
        stamp_ = ++stampCounter_;
        if (watched_) watchedStamp_ = stamp_;
    }
    static inline std::uint64_t stampCounter_ = 0;
    static inline std::uint64_t watchedStamp_ = 0;

    SceneObject& owner_;
    std::uint64_t stamp_ = 0;
    bool watched_ = false;
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_{1, 1, 1};
};

class SceneObject : public Lifetime {
  public:
    SceneObject(Scene* scene, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    bool compareTag(std::string_view t) const { return tag == t; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    void setParent(SceneObject* parent, bool keepWorld = true);
    SceneObject* root();
    // Descendant by path of child names, "a/b/c"; each step takes the first match.
    SceneObject* findChild(std::string_view path) const;
    std::string path() const;  // "Root/Child/..." for messages

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& attach(std::unique_ptr<Component> c);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Remembered per type until any object's components change (game code asks for the same
    // component every frame, and a failed dynamic_cast is slow).
    template <class T>
    T* getComponent() const {
        const void* key = &typeid(T);
        if (lookupEpoch_ != componentEpoch_) {
            lookups_.clear();
            lookupEpoch_ = componentEpoch_;
        }
        for (const Lookup& l : lookups_)
            if (l.type == key) return static_cast<T*>(l.found);
        T* found = nullptr;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !isDoomed(*c)) {
                found = t;
                break;
            }
        lookups_.push_back({key, found});
        return found;
    }
    // Every attach, destroy or removal of a component anywhere calls this.
    static void componentsChanged() { ++componentEpoch_; }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !isDoomed(*c)) out.push_back(t);
        return out;
    }
    // This object first, then its ancestors.
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (includeInactive || o->activeInHierarchy_)
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    // This object first, then its descendants depth-first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (auto* ch : children_) ch->getComponentsInChildren<T>(out, includeInactive);
    }

    bool destroyPending() const { return destroyPending_; }
    bool survivesSceneLoad() const { return survivesLoad_; }

  private:
    friend class Scene;
    friend class Runtime;
    friend class Transform;
    static bool isDoomed(const Component& c);
    void refreshActiveInHierarchy(bool parentActive);

    Scene* scene_;
    Transform transform_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // set true when the scene brings it to life
    bool live_ = false;               // part of a running scene
    bool destroyPending_ = false;
    bool survivesLoad_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    struct Lookup {
        const void* type;
        void* found;
    };
    mutable std::vector<Lookup> lookups_;
    mutable std::uint64_t lookupEpoch_ = 0;
    static inline std::uint64_t componentEpoch_ = 1;
};

}  // namespace ardun
