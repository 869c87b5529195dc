// Per-scene registry of the drawn, lit and sounding components. It also runs their per-frame
// work after LateUpdate, with or without a Presentation: particle systems follow their
// objects and simulate on game time (frozen at time scale 0), audio sources and the listener
// follow their transforms.
#pragma once

#include <vector>

#include "platform/core/ref.hpp"
#include "platform/core/runtime.hpp"

namespace ardun {

class AudioListener;
class AudioSourceComponent;
class CameraComponent;
class Environment;
class LightComponent;
class MeshRenderer;
class ParticleSystemComponent;

class PresentService : public SceneService {
  public:
    // Picks up the scene's components that exist already (objects kept across a load).
    explicit PresentService(Scene& scene);
    static PresentService& of(Scene& scene) { return scene.service<PresentService>(); }

    // Called by the components when they wake; repeated calls are harmless.
    void add(Component& component);

    void frameUpdate(float dt) override;

    // Active and enabled components, in the order they woke.
    std::vector<MeshRenderer*> meshRenderers();
    std::vector<LightComponent*> lights();
    std::vector<ParticleSystemComponent*> particleSystems();
    std::vector<AudioSourceComponent*> audioSources();
    // The camera that renders: the active one with the lowest depth (the first on a tie).
    CameraComponent* activeCamera();
    Environment* environment();
    AudioListener* activeListener();

  private:
    template <class T>
    struct List {
        std::vector<Ref<T>> items;
        bool add(Component& c);
        std::vector<T*> active();
    };

    List<MeshRenderer> meshes_;
    List<LightComponent> lights_;
    List<ParticleSystemComponent> particles_;
    List<AudioSourceComponent> sources_;
    List<CameraComponent> cameras_;
    List<Environment> environments_;
    List<AudioListener> listeners_;
};

}  // namespace ardun
