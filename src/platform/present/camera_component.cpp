/*
 * Turns a scene camera into the plain Camera used for rendering. Awake() registers the component
 * with its scene's present service; renderCamera() then builds a new value from the fields and the
 * transform on each call, so there is no cached view to keep up to date.
 */
#include "platform/present/camera_component.hpp"

#include "platform/core/types.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {

void CameraComponent::describe(TypeBuilder<CameraComponent>& t) {
    // The field names "near" and "far" differ from their members, so renaming a member leaves
    // scene data valid while changing a string does not.
    t.field("fieldOfView", &CameraComponent::fieldOfView)
        .field("near", &CameraComponent::nearPlane)
        .field("far", &CameraComponent::farPlane)
        .field("clearColour", &CameraComponent::clearColour)
        .field("depth", &CameraComponent::depth)
        .field("orthographicSize", &CameraComponent::orthographicSize)
        .field("orthographicMinHalfWidth", &CameraComponent::orthographicMinHalfWidth);
}

void CameraComponent::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

// clearColour and depth are not carried over; code that needs them must read the component.
Camera CameraComponent::renderCamera() const {
    Camera c;
    c.position = transform().position();
    c.rotation = transform().rotation();
    c.fieldOfView = fieldOfView;
    c.nearPlane = nearPlane;
    c.farPlane = farPlane;
    c.orthographicSize = orthographicSize;
    c.orthographicMinHalfWidth = orthographicMinHalfWidth;
    return c;
}

}  // namespace ardun
