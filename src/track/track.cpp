/*
 * Ties the name "TrackBuilder" to its class for lookups by name.
 */
#include "track/track.hpp"

#include "platform/core/types.hpp"
#include "track/track_builder.hpp"

namespace ardun {

void registerTrackComponents() { registerComponent<TrackBuilder>("TrackBuilder"); }

}  // namespace ardun
