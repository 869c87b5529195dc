#include "platform/render/gpu_resource.hpp"

#include <atomic>
#include <mutex>

namespace ardun::detail {

namespace {
std::atomic<std::uint64_t> nextId{1};
std::mutex releasedMutex;
// Never destroyed: meshes and textures held in other statics (glyph atlases) may release
// their GPU copies while the program exits, after this list would otherwise be gone.
std::vector<std::uint64_t>& released() {
    static auto* ids = new std::vector<std::uint64_t>;
    return *ids;
}
}  // namespace

std::uint64_t newResourceId() { return nextId.fetch_add(1); }

void releaseResource(std::uint64_t id) {
    if (id == 0) return;
    std::lock_guard lock(releasedMutex);
    released().push_back(id);
}

std::vector<std::uint64_t> takeReleasedResources() {
    std::lock_guard lock(releasedMutex);
    std::vector<std::uint64_t> out;
    out.swap(released());
    return out;
}

}  // namespace ardun::detail
