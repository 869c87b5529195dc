/*
 * Names the light's settings as scene fields, whichever kind is chosen, and registers the
 * component with its scene's present service on Awake().
 */
#include "platform/present/light_component.hpp"

#include "platform/core/types.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {

void LightComponent::describe(TypeBuilder<LightComponent>& t) {
    t.field("kind", &LightComponent::kind)
        .field("colour", &LightComponent::colour)
        .field("intensity", &LightComponent::intensity)
        .field("range", &LightComponent::range)
        .field("spotAngle", &LightComponent::spotAngle);
}

void LightComponent::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

}  // namespace ardun
