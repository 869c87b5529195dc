/*
 * Ties each component class of the module to the name that scene files use for it, nine in one
 * call. The name need not match the class: CameraComponent is known as "Camera". Changing a string
 * here therefore breaks scenes that use it, while renaming a class alone does not.
 */
#include "platform/present/present.hpp"

#include "platform/core/types.hpp"
#include "platform/present/animator.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/present/particle_system_component.hpp"

namespace ardun {

void registerPresentComponents() {
    registerComponent<MeshFilter>("MeshFilter");
    registerComponent<MeshRenderer>("MeshRenderer");
    registerComponent<CameraComponent>("Camera");
    registerComponent<LightComponent>("Light");
    registerComponent<Environment>("Environment");
    registerComponent<ParticleSystemComponent>("ParticleSystem");
    registerComponent<Animator>("Animator");
    registerComponent<AudioSourceComponent>("AudioSource");
    registerComponent<AudioListener>("AudioListener");
}

}  // namespace ardun
