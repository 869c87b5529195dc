/*
 * Exposes the ambient, fog and sky settings as named scene fields and registers the component with
 * its scene's present service on Awake(); nothing is computed here.
 */
#include "platform/present/environment.hpp"

#include "platform/core/types.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {

void Environment::describe(TypeBuilder<Environment>& t) {
    t.field("ambientColour", &Environment::ambientColour)
        .field("fog", &Environment::fog)
        .field("fogColour", &Environment::fogColour)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd)
        .field("skyColour", &Environment::skyColour);
}

void Environment::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

}  // namespace ardun
