// Copies of scene objects made while a scene runs ("create from a template"): a vehicle's
// dust plumes and contact sparkles are copies of template objects placed in the scene.
#pragma once

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace ardun {

// A copy of `original` and its descendants (name, tag, active flags, local transforms and
// every registered component with its field values) at the world pose given, as a child of
// `parent` (null: a root), brought to life at once in the running scene. Fields that refer
// to other objects or components, and meshes handed to a MeshFilter by code, are not copied:
// the copy's components hold their defaults there.
SceneObject& cloneObject(const SceneObject& original, Vec3 position, Quat rotation,
                         SceneObject* parent = nullptr);

}  // namespace ardun
