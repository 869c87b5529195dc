// The scene glue for 3D drawing, effects and sound: components that scene files name
// ("MeshFilter", "MeshRenderer", "Camera", "Light", "Environment", "ParticleSystem",
// "Animator", "AudioSource", "AudioListener") and the Presentation that draws and plays them.
#pragma once

namespace ardun {

// Registers every component type of this module with the scene-file registry.
void registerPresentComponents();

}  // namespace ardun
