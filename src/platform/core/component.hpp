// Components: the game's code lives in these, attached to scene objects.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/collision.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"

namespace ardun {

class ComponentType;
class Runtime;
template <class T>
class TypeBuilder;

class Component : public Lifetime {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    bool compareTag(std::string_view t) const { return object_->compareTag(t); }
    template <class T>
    T* getComponent() const {
        return object_->getComponent<T>();
    }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

    // The registered type of this component (null for unregistered helper classes).
    const ComponentType* type() const;
    std::string typeName() const;

    // Called by the scene loader once this component's fields are read, before references
    // are bound; a component that builds children from its data (a track) does it here, so
    // the scene file can refer to them. Returns "" or what was wrong with the data.
    virtual std::string OnFieldsRead() { return {}; }

    // Engine callbacks; override what the component needs. The per-frame ones left as they are
    // note that on their first call, and the runtime stops calling them (an override must not
    // call these base versions).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { idlePhases_ |= kIdleFixedUpdate; }
    virtual void Update() { idlePhases_ |= kIdleUpdate; }
    virtual void LateUpdate() { idlePhases_ |= kIdleLateUpdate; }
    virtual void OnGUI() { idlePhases_ |= kIdleOnGUI; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}

    // Delayed and repeating calls by registered method name, on game time.
    void Invoke(std::string_view method, float delay);
    void InvokeRepeating(std::string_view method, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view method) const;

    // Routines run until their first wait at once, then resume in the frame's routine phase.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    // Calls a registered method or string handler by name; false when there is none.
    bool callMethod(std::string_view method);
    bool callHandler(std::string_view handler, const std::string& argument);

    bool started() const { return started_; }
    // Destroyed this frame (it goes at the end of the frame).
    bool destroyPending() const { return destroyPending_; }

  private:
    friend class SceneObject;
    friend class Scene;
    friend class Runtime;
    enum : unsigned char {
        kIdleFixedUpdate = 1,
        kIdleUpdate = 2,
        kIdleLateUpdate = 4,
        kIdleOnGUI = 8,
    };
    SceneObject* object_ = nullptr;
    unsigned char idlePhases_ = 0;  // per-frame callbacks this component does not override
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyPending_ = false;
    mutable const ComponentType* type_ = nullptr;
    mutable bool typeLooked_ = false;
};

// Scene-wide helpers game code uses constantly.
template <class T>
T* findObjectOfType();
SceneObject* findObject(std::string_view name);  // first active object with that name

}  // namespace ardun
