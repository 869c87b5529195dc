/*
 * Describes no fields, since the component's presence alone marks a zone.
 */
#include "ai/brake_zone.hpp"

#include "platform/core/types.hpp"

namespace ardun {

void BrakeZone::describe(TypeBuilder<BrakeZone>&) {}

}  // namespace ardun
