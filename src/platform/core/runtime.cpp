/*
 * Runs a scene's life: loading and swapping scenes, waking and starting components, the frame
 * loop, delayed calls, coroutine routines and deferred destruction. A Scene owns its objects and
 * keeps raw lists of their components, while the Runtime owns the current Scene and drives it
 * through runFrame. Within a frame, posted work and fixed steps come first, then Update, delayed
 * calls, routines, LateUpdate, GUI and rendering. Destruction and scene loading are only requested
 * during these passes and carried out at the end, so component pointers held by a running pass
 * stay valid. Component, object and routine state is meant for the main thread; MainThreadQueue is
 * the way in from other threads.
 */
#include "platform/core/runtime.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/debug_draw.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"

namespace ardun {

namespace {
// The most recently created Runtime still alive; earlier ones are reached through its previous_
// link.
Runtime* g_current = nullptr;

// Lists a parent before its descendants. destroyNow relies on this order when it walks the list
// backwards to free children first.
void collectSubtree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (auto* ch : o.children()) collectSubtree(*ch, out);
}
}  // namespace

// ---- MainThreadQueue ----

std::shared_ptr<MainThreadQueue> MainThreadQueue::shared() {
    // Callers share ownership, so a detached worker that holds a copy can still post while the
    // program's static objects are being destroyed.
    static auto q = std::make_shared<MainThreadQueue>();
    return q;
}

void MainThreadQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fn));
}

// Takes the whole batch under the lock but runs it unlocked. A function that posts again therefore
// does not deadlock on mutex_, and its new work waits for the next drain.
void MainThreadQueue::drain() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(pending_);
    }
    for (auto& fn : work) fn();
}

// ---- Scene ----

Scene::~Scene() {
    // Objects reference each other through raw parent/child links: drop links first.
    for (auto& o : objects_) {
        o->children_.clear();
        o->parent_ = nullptr;
    }
    // These are raw pointers into the objects, so they go first. Services are cleared last and are
    // still present while component destructors run.
    components_.clear();
    objects_.clear();
    services_.clear();
}

// Under a live parent the new object turns live at once and takes over the parent's active state.
// Otherwise, as for a root, it stays dormant until bringToLife reaches it, which leaves time to
// fill it with components before any callback runs.
SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(this, std::move(name));
    SceneObject& ref = *o;
    objects_.push_back(std::move(o));
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    }
    if (parent && parent->live_) {
        ref.live_ = true;
        ref.refreshActiveInHierarchy(parent->activeInHierarchy_);
    }
    return ref;
}

std::vector<SceneObject*> Scene::rootObjects() const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->parent_) out.push_back(o.get());
    return out;
}

// A plain name matches an object at any depth, the first in list order. With a slash the first
// part must name a root and the rest goes to findChild: "A/B/C" looks for root "A" and then asks
// it for "B/C". Inactive objects and roots marked for destruction are passed over.
SceneObject* Scene::find(std::string_view name) const {
    size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        std::string_view head = name.substr(0, slash);
        for (auto& o : objects_)
            if (!o->parent_ && o->name == head && o->activeInHierarchy_ && !o->destroyPending_) {
                // A miss does not end the search, because another root may have the same name and
                // hold the wanted child.
                SceneObject* c = o->findChild(name.substr(slash + 1));
                if (c && c->activeInHierarchy_) return c;
            }
        return nullptr;
    }
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy_ && !o->destroyPending_) return o.get();
    return nullptr;
}

SceneObject* Scene::findIncludingInactive(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name == name && !o->destroyPending_) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::findWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (o->tag == tag && o->activeInHierarchy_ && !o->destroyPending_) out.push_back(o.get());
    return out;
}

// Phases are 0 FixedUpdate, 1 Update, 2 LateUpdate and 3 OnGUI. A set bit in idlePhases_ keeps a
// component out of that phase's list: the value 5 (bits 0 and 2) leaves it in Update and OnGUI
// only. The four lists are rebuilt together, and only when marked stale, so code that changes
// started_ or the component list has to set phasesStale_.
const std::vector<Component*>& Scene::phaseList(int phase) {
    if (phasesStale_) {
        for (int p = 0; p < 4; ++p) {
            phaseLists_[p].clear();
            for (Component* c : components_)
                if (c->started_ && !(c->idlePhases_ & (1u << p))) phaseLists_[p].push_back(c);
        }
        phasesStale_ = false;
    }
    return phaseLists_[phase];
}

// Parent and child links are left as they are, so a tree moved object by object keeps its shape.
void Scene::adoptObject(std::unique_ptr<SceneObject> o) {
    o->scene_ = this;
    phasesStale_ = true;
    for (auto& c : o->components_) components_.push_back(c.get());
    objects_.push_back(std::move(o));
}

// Hands ownership to the caller and drops the object's components from the scene's raw list;
// ignoring the result destroys the object. Returns null when the object is not in this scene.
std::unique_ptr<SceneObject> Scene::releaseObject(SceneObject* o) {
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (it->get() == o) {
            auto owned = std::move(*it);
            objects_.erase(it);
            phasesStale_ = true;
            for (auto& c : owned->components_)
                components_.erase(std::remove(components_.begin(), components_.end(), c.get()),
                                  components_.end());
            return owned;
        }
    }
    return nullptr;
}

// Removes marked components from the raw list without freeing them. It has to run before their
// owner releases them, or the list would hold dangling pointers.
void Scene::compact() {
    phasesStale_ = true;
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [](Component* c) { return c->destroyPending_; }),
                      components_.end());
}

// ---- Runtime ----

Runtime::Runtime() : invokeQueue_(InvokeOrder{&invokes_}), previous_(g_current) {
    if (previous_) previous_->next_ = this;
    g_current = this;
}

Runtime::~Runtime() {
    // Coroutine frames are destroyed while the scene still exists, since their locals may refer to
    // its objects.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    scene_.reset();
    survivors_.clear();
    // Runtimes need not end in reverse order of creation: one in the middle is unlinked, and
    // g_current changes only when the newest goes.
    if (next_)
        next_->previous_ = previous_;
    else
        g_current = previous_;
    if (previous_) previous_->next_ = next_;
}

// Needs a living Runtime; use current() where there may be none.
Runtime& Runtime::get() { return *g_current; }
Runtime* Runtime::current() { return g_current; }

const std::string& Runtime::activeSceneName() const {
    // Gives the returned reference something lasting to refer to when no scene is loaded.
    static const std::string none;
    return scene_ ? scene_->name() : none;
}

void Runtime::removeSystem(RuntimeSystem* s) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end());
}

// Only records the request; the switch happens in performSceneLoad at the end of the frame. A
// later request replaces an earlier one, and true means accepted, not that the scene exists.
bool Runtime::loadScene(std::string_view name) {
    pendingScene_ = std::string(name);
    loadPending_ = true;
    timeScaleOnLoad_.reset();
    return true;
}

bool Runtime::loadScene(std::string_view name, float timeScaleOnceLoaded) {
    // Has to come first, because the plain overload clears timeScaleOnLoad_.
    loadScene(name);
    timeScaleOnLoad_ = timeScaleOnceLoaded;
    return true;
}

bool Runtime::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        logLine("Scene with build index " + std::to_string(buildIndex) +
                " is not in the build list");
        return false;
    }
    return loadScene(buildList_[buildIndex]);
}

// Loads at once instead of waiting for the end of a frame. The result is false when the named
// scene failed, even if the fallback scene was loaded in its place.
bool Runtime::loadSceneNow(const std::string& name, std::string* error) {
    pendingScene_ = name;
    loadPending_ = true;
    performSceneLoad();
    if (error) *error = lastLoadError_;
    return lastLoadError_.empty();
}

void Runtime::setScene(std::unique_ptr<Scene> scene) {
    std::vector<std::unique_ptr<SceneObject>> moving;
    if (scene_) {
        // Mark everything that goes before tearing any of it down, so teardown callbacks of
        // one object never reach another that is about to go as well.
        std::vector<SceneObject*> doomedRoots;
        for (auto* root : scene_->rootObjects()) {
            if (root->survivesLoad_) continue;
            std::vector<SceneObject*> sub;
            collectSubtree(*root, sub);
            for (auto* o : sub) {
                o->destroyPending_ = true;
                for (auto& c : o->components_) c->destroyPending_ = true;
                SceneObject::componentsChanged();
            }
            doomedRoots.push_back(root);
        }
        for (auto* root : doomedRoots) destroyNow(*root);
        // Survivors move into the new scene.
        std::vector<SceneObject*> keep;
        // Only survivors are left by now. Their pointers are copied first because releaseObject
        // erases from the list being read.
        for (auto& o : scene_->objects_) keep.push_back(o.get());
        for (auto* o : keep) moving.push_back(scene_->releaseObject(o));
    }
    // Tearing down the doomed objects cleared the owner of their routines; those frames are freed
    // here, before the old scene is. Routines owned by survivors carry on in the new scene.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](RoutineEntry& r) {
                                       if (r.owner) return false;
                                       if (r.handle) r.handle.destroy();
                                       return true;
                                   }),
                    routines_.end());
    scene_ = std::move(scene);
    scene_->makers_ = &serviceMakers_;
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == scene_->name()) scene_->buildIndex_ = static_cast<int>(i);
    for (auto& o : moving) scene_->adoptObject(std::move(o));
    time_.timeSinceLevelLoad = 0;
    // Roots are gathered before any is woken, since Awake may create objects and grow objects_.
    // Survivors are already live and are left out, so they are not woken a second time.
    std::vector<SceneObject*> roots;
    for (auto& o : scene_->objects_)
        if (!o->parent_ && !o->live_) roots.push_back(o.get());
    for (auto* r : roots) bringToLife(*r);
    for (auto* s : systems_) s->sceneLoaded(*this);
}

void Runtime::performSceneLoad() {
    if (!loadPending_) return;
    // The request is cleared and copied before any scene code runs, so a load asked for by an
    // Awake in the new scene is kept for a later call instead of being wiped.
    loadPending_ = false;
    lastLoadError_.clear();
    lastFailedScene_.clear();
    std::string name = pendingScene_;
    const std::optional<float> timeScale = std::exchange(timeScaleOnLoad_, std::nullopt);
    if (!factory_) {
        lastLoadError_ = "no scene loader";
        lastFailedScene_ = name;
        logLine("Cannot load scene \"" + name + "\": " + lastLoadError_);
        return;
    }
    std::string error;
    std::unique_ptr<Scene> next = factory_(name, error);
    if (!next) {
        lastLoadError_ = error.empty() ? "unknown scene" : error;
        lastFailedScene_ = name;
        // The fallback is not tried when it is itself the scene that failed. If no scene can be
        // made, the current one stays in place.
        if (fallbackScene_.empty() || fallbackScene_ == name) {
            logLine("Cannot load scene \"" + name + "\": " + lastLoadError_);
            return;
        }
        logLine("Cannot load scene \"" + name + "\": " + lastLoadError_ + "; loading \"" +
                fallbackScene_ + "\" instead");
        std::string fallbackError;
        next = factory_(fallbackScene_, fallbackError);
        if (!next) {
            logLine("Cannot load scene \"" + fallbackScene_ + "\": " + fallbackError);
            return;
        }
    }
    // Set before the new objects wake, so their Awake already sees this scale. After a load that
    // failed outright the old scale remains.
    if (timeScale) setTimeScale(*timeScale);
    setScene(std::move(next));
}

// The mark goes on the root, so the whole tree around the object survives, not just its own
// branch.
void Runtime::dontDestroyOnLoad(SceneObject& o) { o.root()->survivesLoad_ = true; }

// Marks the whole subtree so that later passes skip it, but leaves the teardown to destroyPending.
// Only the top object is queued, and a repeated call does nothing.
void Runtime::destroy(SceneObject& o) {
    if (o.destroyPending_) return;
    std::vector<SceneObject*> sub;
    collectSubtree(o, sub);
    for (auto* s : sub) {
        s->destroyPending_ = true;
        for (auto& c : s->components_) c->destroyPending_ = true;
        SceneObject::componentsChanged();
    }
    doomedObjects_.push_back(&o);
}

void Runtime::destroy(Component& c) {
    if (c.destroyPending_) return;
    c.destroyPending_ = true;
    SceneObject::componentsChanged();
    doomedComponents_.push_back(&c);
}

SceneObject* Runtime::instantiate(const std::string& prefab, Vec3 position, Quat rotation,
                                  SceneObject* parent) {
    SceneObject* o = buildPrefab(prefab, parent);
    if (!o) return nullptr;
    // For an object that is not yet live, this comes before bringToLife so that Awake finds it
    // already in place.
    o->transform().setPosition(position);
    o->transform().setRotation(rotation);
    if (!o->live_) bringToLife(*o);
    return o;
}

SceneObject* Runtime::instantiate(const std::string& prefab, SceneObject* parent) {
    SceneObject* o = buildPrefab(prefab, parent);
    if (o && !o->live_) bringToLife(*o);
    return o;
}

SceneObject* Runtime::buildPrefab(const std::string& prefab, SceneObject* parent) {
    if (!prefabFactory_ || !scene_) {
        logLine("Cannot create \"" + prefab + "\": no prefab loader");
        return nullptr;
    }
    std::string error;
    SceneObject* o = prefabFactory_(*scene_, prefab, parent, error);
    if (!o) logLine("Cannot create \"" + prefab + "\": " + error);
    return o;
}

void Runtime::bringToLife(SceneObject& root) {
    std::vector<SceneObject*> sub;
    collectSubtree(root, sub);
    // The whole tree is marked live before activation starts, because objectActivated ignores
    // objects that are not.
    for (auto* o : sub) o->live_ = true;
    // Starting from inactive lets the refresh below treat the root as newly activated. A root
    // without a parent counts as having an active one.
    root.activeInHierarchy_ = false;
    root.refreshActiveInHierarchy(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

void Runtime::awakeObject(SceneObject& o) {
    // Index loop: Awake may add components to the same object.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->destroyPending_) continue;
        if (!c->awoken_) {
            // Set before the call, so Awake runs once per component however often its object is
            // switched off and on; OnEnable runs on each activation.
            c->awoken_ = true;
            c->Awake();
            if (!o.activeInHierarchy_) return;  // Awake deactivated its own object
        }
        if (c->enabled_) {
            c->OnEnable();
            if (!c->started_) newcomers_.emplace_back(c);
        }
    }
}

void Runtime::objectActivated(SceneObject& o) {
    if (!o.live_) return;
    awakeObject(o);
}

// Stops the routines of every component, disabled ones included, but leaves delayed calls
// scheduled. Switching off a single component, in componentEnabledChanged, does not stop its
// routines.
void Runtime::objectDeactivated(SceneObject& o) {
    for (auto& c : o.components_) {
        if (c->awoken_ && c->enabled_) c->OnDisable();
        stopRoutines(*c);
    }
    if (scene_ && o.scene_ == scene_.get())
        for (auto* s : scene_->serviceOrder_) s->objectDeactivated(o);
}

void Runtime::componentAdded(Component& c) {
    c.awoken_ = true;
    c.Awake();
    // Checked after Awake because Awake may have disabled or destroyed the component, or
    // deactivated its object.
    if (c.enabled_ && !c.destroyPending_ && c.object_->activeInHierarchy_) {
        c.OnEnable();
        newcomers_.emplace_back(&c);
    }
}

void Runtime::componentEnabledChanged(Component& c) {
    SceneObject& o = *c.object_;
    // A change made before the object is active needs no callback here: awakeObject reads enabled_
    // when the time comes.
    if (!o.live_ || !o.activeInHierarchy_ || !c.awoken_) return;
    if (c.enabled_) {
        c.OnEnable();
        if (!c.started_) newcomers_.emplace_back(&c);
    } else {
        c.OnDisable();
    }
}

// Repeats until no newcomers are left, since a Start may create more; each batch is swapped out so
// that those additions do not disturb the loop.
void Runtime::startNewcomers() {
    while (!newcomers_.empty()) {
        std::vector<Ref<Component>> batch;
        batch.swap(newcomers_);
        for (auto& ref : batch) {
            Component* c = ref.get();
            // A component switched off and on before its Start is queued twice, and started_ turns
            // the second entry into a no-op. One that is disabled now is dropped, and queued again
            // when it is enabled.
            if (!c || c->started_ || c->destroyPending_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            // Only started components are in the per-frame lists: most of a race scene's are
            // on panels that never show, and would be passed over in every pass.
            if (scene_) scene_->phasesStale_ = true;
            c->Start();
        }
    }
}

void Runtime::forEachLive(void (Component::*fn)(), int phase) {
    if (!scene_) return;
    const unsigned char idleBit = static_cast<unsigned char>(1u << phase);
    // Marking the lists stale during the pass does not touch this one, and destroy() only sets a
    // flag, so the entries stay usable until the loop ends. The conditions are tested again for
    // each component because an earlier callback may have changed them.
    const std::vector<Component*>& list = scene_->phaseList(phase);
    // Components made during the pass wait for the next one; the list is rebuilt only
    // between passes.
    const size_t n = list.size();
    bool turnedIdle = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->idlePhases_ & idleBit) continue;
        if (c->started_ && c->enabled_ && !c->destroyPending_ && c->object_->activeInHierarchy_) {
            (c->*fn)();
            if (c->idlePhases_ & idleBit) turnedIdle = true;
        }
    }
    // A component that set its own idle bit during the call drops out at the next rebuild.
    if (turnedIdle && scene_) scene_->phasesStale_ = true;
}

void Runtime::runFixedStep() {
    time_.inFixedStep = true;
    float saved = time_.deltaTime;
    // Code that reads deltaTime during a fixed step gets the step length; the frame's value is put
    // back afterwards.
    time_.deltaTime = time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    if (scene_)
        for (auto* s : scene_->serviceOrder_) s->beforeFixedUpdate();
    forEachLive(&Component::FixedUpdate, 0);
    if (scene_) {
        for (auto* s : scene_->serviceOrder_) s->fixedStep(time_.fixedDeltaTime);
        for (auto* s : scene_->serviceOrder_) s->deliverEvents();
    }
    time_.deltaTime = saved;
    time_.inFixedStep = false;
}

void Runtime::runFrame(float dt) {
    inFrame_ = true;
    MainThreadQueue::shared()->drain();
    if (dt < 0) dt = 0;
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    // Long frames are capped before scaling, while unscaled time keeps the full length. With a cap
    // of 0.1 and a scale of 0.5, a frame of 0.5 s adds 0.05 s of game time and 0.5 s of unscaled
    // time. At scale 0 game time stands still, but Update still runs.
    float gameDt = std::min(dt, time_.maximumDeltaTime) * time_.timeScale;
    time_.deltaTime = gameDt;
    time_.time += gameDt;
    time_.timeSinceLevelLoad += gameDt;

    for (auto* s : systems_) s->beginFrame(*this);
    startNewcomers();

    fixedAccumulator_ += gameDt;
    // Tolerance for the float sum of frame times: 60 Hz frames must not skip a 50 Hz step.
    const double eps = 1e-6;
    // With 60 Hz frames and a 0.02 s step, the sum goes 0.0167 (no step), 0.0333, 0.03, 0.0267,
    // 0.0233 and 0.02, the last five after subtracting earlier steps. Six frames thus give five
    // steps, and the sixth frame needs the tolerance.
    while (fixedAccumulator_ + eps >= time_.fixedDeltaTime) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        runFixedStep();
        startNewcomers();
    }
    // A step taken through the tolerance can leave a tiny negative remainder.
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;

    startNewcomers();
    forEachLive(&Component::Update, 1);
    dispatchInvokes();
    resumeRoutines();
    forEachLive(&Component::LateUpdate, 2);
    if (scene_)
        for (auto* s : scene_->serviceOrder_) s->frameUpdate(gameDt);
    for (guiPass_ = 0; guiPass_ < guiPasses_; ++guiPass_) forEachLive(&Component::OnGUI, 3);
    guiPass_ = guiPasses_ - 1;
    for (auto* s : systems_) s->render(*this);
    destroyPending();
    for (auto* s : systems_) s->endFrame(*this);
    debugdraw::endFrame();
    // Counted up before performSceneLoad, so a routine started by the new scene that waits for the
    // next frame gets the number of the frame that runs next.
    ++time_.frameCount;
    inFrame_ = false;
    performSceneLoad();
}

// ---- delayed calls ----

bool Runtime::InvokeOrder::operator()(size_t a, size_t b) const {
    const InvokeEntry& x = (*pool)[a];
    const InvokeEntry& y = (*pool)[b];
    if (x.due != y.due) return x.due > y.due;
    return x.seq > y.seq;
}

size_t Runtime::allocInvoke() {
    if (!freeInvokes_.empty()) {
        size_t i = freeInvokes_.back();
        freeInvokes_.pop_back();
        return i;
    }
    invokes_.emplace_back();
    return invokes_.size() - 1;
}

void Runtime::invoke(Component& c, std::string_view method, float delay, float rate, bool repeat) {
    const ComponentType* t = c.type();
    if (!t || !t->hasMethod(method)) {
        logLine("Trying to invoke method " + c.typeName() + "." + std::string(method) +
                " that does not exist");
        return;
    }
    // A repeat that never moves its due time forward would keep dispatchInvokes looping forever,
    // so it becomes a single call.
    if (repeat && rate <= 0) repeat = false;
    size_t i = allocInvoke();
    invokes_[i] = InvokeEntry{&c,     c.lifeToken(), std::string(method), time_.time + delay, rate,
                              repeat, true,          invokeSeq_++};
    invokeQueue_.push(i);
    invokesByComponent_[&c].push_back(i);
    ++liveInvokes_;
}

// An empty method name cancels all of the component's calls. Entries are only marked dead here:
// their slot numbers are still in the queue, and dispatchInvokes recycles a slot once it has been
// popped.
void Runtime::cancelInvoke(Component& c, std::string_view method) {
    auto it = invokesByComponent_.find(&c);
    if (it == invokesByComponent_.end()) return;
    auto& list = it->second;
    for (size_t k = 0; k < list.size();) {
        InvokeEntry& e = invokes_[list[k]];
        if (method.empty() || e.method == method) {
            if (e.alive) {
                e.alive = false;
                --liveInvokes_;
            }
            // The last element fills the gap, so k stays put to examine it next.
            list[k] = list.back();
            list.pop_back();
        } else {
            ++k;
        }
    }
    if (list.empty()) invokesByComponent_.erase(it);
}

bool Runtime::isInvoking(const Component& c, std::string_view method) const {
    auto it = invokesByComponent_.find(&c);
    if (it == invokesByComponent_.end()) return false;
    for (size_t i : it->second) {
        const InvokeEntry& e = invokes_[i];
        if (e.alive && (method.empty() || e.method == method)) return true;
    }
    return false;
}

void Runtime::dispatchInvokes() {
    while (!invokeQueue_.empty()) {
        size_t i = invokeQueue_.top();
        InvokeEntry& top = invokes_[i];
        // Cancelled entries are removed as soon as they reach the top, even ahead of their due
        // time.
        if (top.alive && top.due > time_.time) break;
        invokeQueue_.pop();
        if (!top.alive) {
            freeInvokes_.push_back(i);
            continue;
        }
        auto token = top.token.lock();
        Component* target = top.target;
        // The token is tested first, because target may point to freed memory once it has expired.
        if (!token || !token->alive || target->destroyPending_) {
            top.alive = false;
            --liveInvokes_;
            freeInvokes_.push_back(i);
            continue;
        }
        // Copied because the call below may schedule others, which can grow the pool or reuse this
        // slot.
        std::string method = top.method;
        if (top.repeat) {
            // Counts from the previous due time, not from now, so missed repeats are caught up.
            // With a rate of 0.1, an entry due at 1.0 and handled at time 1.25 runs for 1.0, 1.1
            // and 1.2, and is next due at 1.3. The entry is changed only while it is out of the
            // queue, which keeps the queue's order intact.
            top.due += top.rate;
            top.seq = invokeSeq_++;
            invokeQueue_.push(i);
        } else {
            // A single call is unregistered before it runs, so the method can schedule itself
            // again and isInvoking no longer counts this one.
            top.alive = false;
            --liveInvokes_;
            auto it = invokesByComponent_.find(target);
            if (it != invokesByComponent_.end()) {
                auto& l = it->second;
                l.erase(std::remove(l.begin(), l.end(), i), l.end());
                if (l.empty()) invokesByComponent_.erase(it);
            }
            freeInvokes_.push_back(i);
        }
        target->callMethod(method);
    }
}

// ---- routines ----

RoutineId Runtime::startRoutine(Component& c, Routine r) {
    // Takes the frame out of r, whose destructor would otherwise free it. The routine then runs at
    // once up to its first wait; an empty Routine gives 0.
    Routine::Handle h = r.release();
    if (!h) return 0;
    RoutineId id = nextRoutineId_++;
    routines_.push_back(RoutineEntry{id, &c, c.lifeToken(), h, 0});
    size_t index = routines_.size() - 1;
    if (!stepRoutine(routines_[index])) {
        // Find it again: the first step may have started other routines.
        for (auto& e : routines_)
            if (e.id == id) {
                // The entry is emptied, not erased, because this may run inside the index loop of
                // resumeRoutines, which sweeps such entries at its end.
                if (e.handle) e.handle.destroy();
                e.handle = {};
                e.owner = nullptr;
            }
    }
    return id;
}

// Resumes one routine; false when it has finished.
bool Runtime::stepRoutine(RoutineEntry& entry) {
    // Copied before resuming, since the routine may start others and so move the entries.
    Routine::Handle h = entry.handle;
    RoutineId id = entry.id;
    h.resume();
    // A failed routine is logged and counts as finished. The caller must destroy the frame when
    // this returns false, because a finished coroutine stays suspended at its end.
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& e) {
            logLine(std::string("Routine failed: ") + e.what());
        } catch (...) {
            logLine("Routine failed");
        }
        return false;
    }
    if (h.done()) return false;
    // `entry` may have moved if the routine started others; look it up by id.
    for (auto& e : routines_)
        if (e.id == id) {
            // A frame wait begun during frame 10 stores 11, so the pass of frame 10 does not
            // resume it. Begun between frames, when the count is already 11, it also stores 11.
            auto& w = h.promise().wait;
            // Between frames (start-up, tests) the next frame to run is "the next frame".
            if (w.kind == RoutineWait::Kind::Frame)
                e.resumeFrame = time_.frameCount + (inFrame_ ? 1 : 0);
            // A wait of 1.5 s begun at time 5.0 becomes a test for time 6.5. It follows game time,
            // so it stretches or pauses with the time scale.
            if (w.kind == RoutineWait::Kind::Seconds) {
                w.seconds = time_.time + w.seconds;  // now an absolute due time
                w.kind = RoutineWait::Kind::Until;
                double due = w.seconds;
                w.ready = [this, due] { return time_.time >= due; };
            }
        }
    return true;
}

bool Runtime::routineRunning(RoutineId id) const {
    for (const auto& e : routines_)
        if (e.id == id) return e.owner && e.handle;
    return false;
}

// Clearing the owner is enough: resumeRoutines skips the entry and frees its frame in the sweep.
// Destroying the frame here would break a routine that stops itself while running.
void Runtime::stopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id) e.owner = nullptr;
}

void Runtime::stopRoutines(Component& c) {
    for (auto& e : routines_)
        if (e.owner == &c) e.owner = nullptr;
}

void Runtime::resumeRoutines() {
    // Routines started during this pass have already taken their first step and wait for the next
    // one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (!e.owner || !e.handle) continue;
        auto token = e.token.lock();
        // As with delayed calls, the token decides whether owner may be read at all.
        if (!token || !token->alive || e.owner->destroyPending_) {
            e.owner = nullptr;
            continue;
        }
        auto& w = e.handle.promise().wait;
        bool due = false;
        switch (w.kind) {
            case RoutineWait::Kind::None:
            case RoutineWait::Kind::Seconds:
                due = true;
                break;
            case RoutineWait::Kind::Frame:
                due = time_.frameCount >= e.resumeFrame;
                break;
            case RoutineWait::Kind::Until:
                due = !w.ready || w.ready();
                break;
        }
        if (!due) continue;
        RoutineId id = e.id;
        Routine::Handle h = e.handle;
        // Cleared before resuming so that the next co_await writes its wait into a clean slot.
        w = {};
        if (!stepRoutine(e)) {
            // The saved handle and id are used because e may no longer refer to this entry.
            // Emptying the entry's handle keeps the sweep below from destroying the frame twice.
            h.destroy();
            for (auto& x : routines_)
                if (x.id == id) {
                    x.handle = {};
                    x.owner = nullptr;
                }
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](RoutineEntry& r) {
                                       if (r.owner && r.handle) return false;
                                       if (r.handle) r.handle.destroy();
                                       return true;
                                   }),
                    routines_.end());
}

// ---- destruction ----

void Runtime::destroyComponentNow(Component& c) {
    SceneObject& o = *c.object_;
    // A component that never woke gets neither callback, and OnDisable runs only if it was enabled
    // on an active, live object.
    if (c.awoken_) {
        if (c.enabled_ && o.activeInHierarchy_ && o.live_) c.OnDisable();
        c.OnDestroy();
    }
    cancelInvoke(c, {});
    stopRoutines(c);
    // From here on Refs to the component read as empty, although its memory is freed later by the
    // caller.
    c.markDead();
}

void Runtime::destroyNow(SceneObject& o) {
    std::vector<SceneObject*> sub;
    collectSubtree(o, sub);
    // Callbacks run for the whole subtree, parents first, while its links and memory are still
    // intact.
    for (auto* s : sub) {
        s->destroyPending_ = true;
        for (auto& c : s->components_) {
            c->destroyPending_ = true;
            destroyComponentNow(*c);
        }
        SceneObject::componentsChanged();
        if (s->scene_)
            for (auto* svc : s->scene_->serviceOrder_) svc->objectDestroyed(*s);
        s->markDead();
    }
    if (o.parent_) {
        auto& sib = o.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o), sib.end());
        o.parent_ = nullptr;
    }
    if (Scene* sc = o.scene_) {
        // Children are freed before their parents; the object returned by releaseObject is dropped
        // here, which destroys it.
        for (auto it = sub.rbegin(); it != sub.rend(); ++it) {
            (*it)->children_.clear();
            (*it)->parent_ = nullptr;
            sc->releaseObject(*it);
        }
    }
}

void Runtime::destroyPending() {
    // OnDestroy may ask for more destruction, so both lists are taken over and the loop repeats
    // until nothing new arrives.
    while (!doomedObjects_.empty() || !doomedComponents_.empty()) {
        auto objs = std::move(doomedObjects_);
        doomedObjects_.clear();
        auto comps = std::move(doomedComponents_);
        doomedComponents_.clear();
        for (Component* c : comps) {
            SceneObject& o = *c->object_;
            if (o.destroyPending_) continue;  // goes with its object
            destroyComponentNow(*c);
            // The scene drops its raw pointer before the erase below frees the component.
            if (o.scene_) o.scene_->compact();
            auto& list = o.components_;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                list.end());
            SceneObject::componentsChanged();
        }
        // A child and its parent may both be queued, and the child may go with the parent. The
        // pointer is therefore only compared with the scene's objects, and not followed until it
        // is found there.
        for (SceneObject* o : objs) {
            // Already gone with a destroyed ancestor?
            bool gone = true;
            if (scene_)
                for (auto& p : scene_->objects_)
                    if (p.get() == o) gone = false;
            if (!gone) destroyNow(*o);
        }
    }
}

}  // namespace ardun
