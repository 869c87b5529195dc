// The runtime: scenes, the frame loop, time, delayed calls and routines.
//
// One frame, in order: pending main-thread work; input and other systems begin the frame;
// Start for newcomers; zero or more fixed steps (FixedUpdate, then each scene service's
// physics step and its events); Update; due delayed and repeating calls; routines; LateUpdate;
// the immediate-mode GUI passes; render; destruction of what was destroyed this frame; the
// systems end the frame (preferences commit); a requested scene load takes effect.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace ardun {

class Runtime;

struct Time {
    float timeScale = 1.0f;
    float deltaTime = 0;          // game time of this frame (fixed step inside FixedUpdate)
    float unscaledDeltaTime = 0;  // wall or virtual time of this frame
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 0.1f;  // a slow frame advances game time by at most this
    double time = 0;                // game time since start
    double unscaledTime = 0;
    double timeSinceLevelLoad = 0;  // game time since the active scene was loaded
    double fixedTime = 0;
    long frameCount = 0;
    bool inFixedStep = false;
};

// Per-scene machinery (physics world, navigation, canvas): created on first use, stepped by
// the runtime, told about objects that go inactive or away, and dropped with its scene.
class SceneService {
  public:
    virtual ~SceneService() = default;
    virtual void beforeFixedUpdate() {}        // before every FixedUpdate
    virtual void fixedStep(float /*dt*/) {}    // after every FixedUpdate
    virtual void deliverEvents() {}            // right after fixedStep
    virtual void frameUpdate(float /*dt*/) {}  // after LateUpdate, before GUI
    virtual void objectDeactivated(SceneObject&) {}
    virtual void objectDestroyed(SceneObject&) {}
};

// How a scene service is made when its scene first asks for it. A runtime may hold one per
// service class, so that the services of every scene it runs get its settings (the physics
// world its tuning); without one a service is made from the scene alone.
using ServiceMaker = std::function<std::unique_ptr<SceneService>(Scene&)>;

// Process-wide machinery (input, audio, renderer, preferences) hooked into the frame.
class RuntimeSystem {
  public:
    virtual ~RuntimeSystem() = default;
    virtual void beginFrame(Runtime&) {}
    virtual void render(Runtime&) {}
    virtual void endFrame(Runtime&) {}
    virtual void sceneLoaded(Runtime&) {}
};

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    std::vector<SceneObject*> rootObjects() const;

    // First active object with that name (a "a/b" path looks below a root named "a").
    SceneObject* find(std::string_view name) const;
    SceneObject* findIncludingInactive(std::string_view name) const;
    std::vector<SceneObject*> findWithTag(std::string_view tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_)
            if ((includeInactive || o->activeInHierarchy()) && !o->destroyPending())
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if ((includeInactive || o->activeInHierarchy()) && !o->destroyPending())
                for (auto* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }

    template <class S>
    S& service() {
        const std::size_t slot = serviceSlot<S>();
        if (slot < services_.size() && services_[slot]) return static_cast<S&>(*services_[slot]);
        std::unique_ptr<SceneService> s;
        if (makers_ && slot < makers_->size() && (*makers_)[slot]) s = (*makers_)[slot](*this);
        if (!s) s = std::make_unique<S>(*this);
        S& ref = static_cast<S&>(*s);
        if (slot >= services_.size()) services_.resize(slot + 1);
        services_[slot] = std::move(s);
        serviceOrder_.push_back(&ref);
        return ref;
    }
    template <class S>
    S* findService() const {
        const std::size_t slot = serviceSlot<S>();
        return slot < services_.size() ? static_cast<S*>(services_[slot].get()) : nullptr;
    }
    const std::vector<SceneService*>& services() const { return serviceOrder_; }

    // Everything in the scene, in creation order (iteration-safe: appends only).
    const std::vector<Component*>& allComponents() const { return components_; }

  private:
    friend class Runtime;
    friend class SceneObject;
    friend class SceneLoader;
    void registerComponent(Component* c) {
        components_.push_back(c);
        phasesStale_ = true;
    }
    // The started components that take a per-frame callback (by its idle bit), in creation
    // order.
    const std::vector<Component*>& phaseList(int phase);
    void adoptObject(std::unique_ptr<SceneObject> o);
    std::unique_ptr<SceneObject> releaseObject(SceneObject* o);
    void compact();

    std::string name_;
    int buildIndex_ = -1;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> components_;
    // Per-frame callback lists (fixed step, update, late update, interface), rebuilt when a
    // component comes, starts or goes, or turns out not to take one of them.
    std::vector<Component*> phaseLists_[4];
    bool phasesStale_ = true;
    // One slot per service class, numbered on first use: ray casts and many components look
    // their service up often, and hashing the type's name each time showed in profiles.
    static std::size_t nextServiceSlot() {
        static std::size_t next = 0;
        return next++;
    }
    template <class S>
    static std::size_t serviceSlot() {
        static const std::size_t slot = nextServiceSlot();
        return slot;
    }
    std::vector<std::unique_ptr<SceneService>> services_;
    std::vector<SceneService*> serviceOrder_;
    const std::vector<ServiceMaker>* makers_ = nullptr;  // by service slot: the runtime's
};

// Builds a scene by name; the scene-file loader provides the usual one.
using SceneFactory =
    std::function<std::unique_ptr<Scene>(const std::string& name, std::string& error)>;

class Runtime {
  public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime of this process (the most recently created one that is still alive).
    static Runtime& get();
    static Runtime* current();

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    float timeScale() const { return time_.timeScale; }
    void setTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }

    // ---- scenes ----
    void setSceneFactory(SceneFactory f) { factory_ = std::move(f); }
    void setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    // Loads at the end of the current frame; false if the scene is unknown.
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    // The same, and the time scale becomes `timeScaleOnceLoaded` when the new scene is in;
    // a load that fails leaves the time scale (and everything else) as it was.
    bool loadScene(std::string_view name, float timeScaleOnceLoaded);
    // Loads right now (start-up and tests); false with `error` set on failure.
    bool loadSceneNow(const std::string& name, std::string* error = nullptr);
    // Replaces the active scene with one already built (tests).
    void setScene(std::unique_ptr<Scene> scene);
    Scene& scene() { return *scene_; }
    const Scene& scene() const { return *scene_; }
    bool hasScene() const { return scene_ != nullptr; }
    const std::string& activeSceneName() const;
    const std::string& lastLoadError() const { return lastLoadError_; }
    // The scene the last load asked for when it failed ("" after a load that worked).
    const std::string& lastFailedScene() const { return lastFailedScene_; }
    // A load that fails (no such scene, or a broken file) logs one line naming the scene and
    // loads this one instead, so a missing level never stops the game. Empty (the default):
    // the current scene stays.
    void setFallbackScene(std::string name) { fallbackScene_ = std::move(name); }

    // Keeps an object (root) alive across scene loads.
    void dontDestroyOnLoad(SceneObject& o);
    void destroy(SceneObject& o);
    void destroy(Component& c);
    // Makes a live copy of a prefab by name (scenes/prefabs/<name>.prefab.json).
    SceneObject* instantiate(const std::string& prefab, Vec3 position, Quat rotation,
                             SceneObject* parent = nullptr);
    // The same at the prefab's own local placement under `parent` (interface elements, which
    // are placed by their anchored rects).
    SceneObject* instantiate(const std::string& prefab, SceneObject* parent);
    using PrefabFactory = std::function<SceneObject*(Scene&, const std::string& prefab,
                                                     SceneObject* parent, std::string& error)>;
    void setPrefabFactory(PrefabFactory f) { prefabFactory_ = std::move(f); }
    // The scenes this runtime runs make their service S with `make` (see ServiceMaker).
    template <class S>
    void setServiceMaker(std::function<std::unique_ptr<S>(Scene&)> make) {
        const std::size_t slot = Scene::serviceSlot<S>();
        if (slot >= serviceMakers_.size()) serviceMakers_.resize(slot + 1);
        serviceMakers_[slot] = [make = std::move(make)](Scene& s) -> std::unique_ptr<SceneService> {
            return make(s);
        };
    }

    // ---- frames ----
    // One frame advanced by `dt` seconds of wall (or virtual) time.
    void runFrame(float dt);
    void setGuiPasses(int n) { guiPasses_ = n < 1 ? 1 : n; }
    int guiPass() const { return guiPass_; }  // 0 = layout, last = repaint
    bool isRepaintPass() const { return guiPass_ == guiPasses_ - 1; }
    void addSystem(RuntimeSystem* s) { systems_.push_back(s); }
    void removeSystem(RuntimeSystem* s);
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // ---- delayed calls and routines (components use their own wrappers) ----
    void invoke(Component& c, std::string_view method, float delay, float rate, bool repeat);
    void cancelInvoke(Component& c, std::string_view method);  // empty name: all
    bool isInvoking(const Component& c, std::string_view method) const;
    size_t pendingInvokes() const { return liveInvokes_; }
    RoutineId startRoutine(Component& c, Routine r);
    void stopRoutine(RoutineId id);
    void stopRoutines(Component& c);
    size_t runningRoutines() const { return routines_.size(); }
    // Whether the routine started under `id` is still waiting to go on (false once it has
    // ended, was stopped, or its component went away).
    bool routineRunning(RoutineId id) const;

    // Called by objects as they change.
    void objectActivated(SceneObject& o);
    void objectDeactivated(SceneObject& o);
    void componentEnabledChanged(Component& c);
    void componentAdded(Component& c);  // to an object that is already alive
    // Brings a freshly built hierarchy to life (Awake, OnEnable) in a running scene.
    void bringToLife(SceneObject& root);

  private:
    struct InvokeEntry {
        Component* target;
        std::weak_ptr<LifeToken> token;
        std::string method;
        double due;
        float rate;
        bool repeat;
        bool alive;
        std::uint64_t seq;
    };
    struct InvokeOrder {
        const std::vector<InvokeEntry>* pool;
        bool operator()(size_t a, size_t b) const;
    };
    struct RoutineEntry {
        RoutineId id;
        Component* owner;
        std::weak_ptr<LifeToken> token;
        Routine::Handle handle;
        long resumeFrame;  // Frame waits: not before this frame
    };

    SceneObject* buildPrefab(const std::string& prefab, SceneObject* parent);
    void awakeObject(SceneObject& o);
    void startNewcomers();
    void runFixedStep();
    void dispatchInvokes();
    void resumeRoutines();
    bool stepRoutine(RoutineEntry& r);
    void destroyPending();
    void destroyNow(SceneObject& o);
    void destroyComponentNow(Component& c);
    void performSceneLoad();
    void forEachLive(void (Component::*fn)(), int phase);
    size_t allocInvoke();

    Time time_;
    double fixedAccumulator_ = 0;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<SceneObject>> survivors_;
    SceneFactory factory_;
    PrefabFactory prefabFactory_;
    std::vector<ServiceMaker> serviceMakers_;
    std::vector<std::string> buildList_;
    std::string pendingScene_;
    bool loadPending_ = false;
    std::optional<float> timeScaleOnLoad_;  // for the pending load, once it succeeds
    std::string lastLoadError_;
    std::string lastFailedScene_;
    std::string fallbackScene_;
    std::vector<RuntimeSystem*> systems_;
    std::vector<Ref<Component>> newcomers_;
    std::vector<SceneObject*> doomedObjects_;
    std::vector<Component*> doomedComponents_;
    int guiPasses_ = 2;
    int guiPass_ = 0;
    bool quit_ = false;
    bool inFrame_ = false;

    std::vector<InvokeEntry> invokes_;
    std::vector<size_t> freeInvokes_;
    std::priority_queue<size_t, std::vector<size_t>, InvokeOrder> invokeQueue_;
    std::unordered_map<const Component*, std::vector<size_t>> invokesByComponent_;
    size_t liveInvokes_ = 0;
    std::uint64_t invokeSeq_ = 0;

    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutineId_ = 1;
    // The runtimes alive at once, oldest first: the newest is current, and one destroyed
    // out of order (a replaced app whose successor was made first) leaves the chain whole.
    Runtime* previous_ = nullptr;
    Runtime* next_ = nullptr;
};

// Scene-wide lookups on the current runtime's active scene.
template <class T>
T* findObjectOfType() {
    Runtime* rt = Runtime::current();
    return rt && rt->hasScene() ? rt->scene().findObjectOfType<T>() : nullptr;
}

}  // namespace ardun
