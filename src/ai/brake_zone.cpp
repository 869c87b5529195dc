#include "ai/brake_zone.hpp"

namespace ardun {

void BrakeZone::describe(TypeBuilder<BrakeZone>&) {}

}  // namespace ardun
