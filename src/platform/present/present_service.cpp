/*
 * Keeps one list per component type and, once a frame, runs the work that depends on those lists.
 * Components enter through add(), either from the constructor's scan or when they wake. There is
 * no removal call: each query drops dead references and passes over inactive components as it
 * builds its result. frameUpdate() uses the same queries.
 */
#include "platform/present/present_service.hpp"

#include <algorithm>

#include "platform/present/audio_listener.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/present/particle_system_component.hpp"

namespace ardun {

// The result says that the type matched, not that something was stored. It is true for a duplicate
// too, which stops the chain in PresentService::add() at that list.
template <class T>
bool PresentService::List<T>::add(Component& c) {
    T* t = dynamic_cast<T*>(&c);
    if (!t) return false;
    if (std::none_of(items.begin(), items.end(), [t](const Ref<T>& r) { return r == t; }))
        items.emplace_back(t);
    return true;
}

template <class T>
std::vector<T*> PresentService::List<T>::active() {
    // Only dead references leave the list. A disabled component keeps its place and is returned
    // again once enabled, so the order stays that of adding.
    std::erase_if(items, [](const Ref<T>& r) { return !r; });
    std::vector<T*> out;
    out.reserve(items.size());
    for (auto& r : items)
        if (r->isActiveAndEnabled()) out.push_back(r.get());
    return out;
}

PresentService::PresentService(Scene& scene) {
    for (Component* c : scene.allComponents()) add(*c);
}

void PresentService::add(Component& c) {
    meshes_.add(c) || lights_.add(c) || particles_.add(c) || sources_.add(c) || cameras_.add(c) ||
        environments_.add(c) || listeners_.add(c);
}

std::vector<MeshRenderer*> PresentService::meshRenderers() { return meshes_.active(); }
std::vector<LightComponent*> PresentService::lights() { return lights_.active(); }
std::vector<ParticleSystemComponent*> PresentService::particleSystems() {
    return particles_.active();
}
std::vector<AudioSourceComponent*> PresentService::audioSources() { return sources_.active(); }

// The strict comparison keeps the earlier camera on a tie: depths 1, 0, 0 pick the second.
CameraComponent* PresentService::activeCamera() {
    CameraComponent* best = nullptr;
    for (auto* c : cameras_.active())
        if (!best || c->depth < best->depth) best = c;
    return best;
}

Environment* PresentService::environment() {
    auto all = environments_.active();
    return all.empty() ? nullptr : all.front();
}

AudioListener* PresentService::activeListener() {
    auto all = listeners_.active();
    return all.empty() ? nullptr : all.front();
}

void PresentService::frameUpdate(float dt) {
    for (auto* p : particleSystems()) p->simulate(dt);

    AudioDevice& device = activeAudioDevice();
    // Without an active listener, no pose is sent to the device this frame.
    if (AudioListener* l = activeListener()) {
        device.setListenerPosition(l->transform().position());
        device.setListenerRotation(l->transform().rotation());
    }
    for (auto* s : audioSources()) s->sync();
    // Nobody else advances the built-in silent device: sounds end on real time.
    if (activeAudioDeviceIsFallback())
        if (Runtime* rt = Runtime::current()) device.update(rt->time().unscaledDeltaTime);
}

}  // namespace ardun
