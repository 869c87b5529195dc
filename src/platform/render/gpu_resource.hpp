// Identity of CPU-side resources (meshes, textures) that the renderer mirrors on the GPU.
// The objects themselves hold no GL state, so they work without a window; the renderer
// uploads them by id and frees the GPU copy once the owner reports it released.
#pragma once

#include <cstdint>
#include <vector>

namespace ardun::detail {

std::uint64_t newResourceId();
void releaseResource(std::uint64_t id);
// Ids released since the last call.
std::vector<std::uint64_t> takeReleasedResources();

}  // namespace ardun::detail
