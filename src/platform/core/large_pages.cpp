#include "platform/core/large_pages.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ardun {

void useLargePagesForTheHeap(int reserveMiB) {
#if defined(__linux__) && defined(__GLIBC__)
    const size_t reserve = size_t(reserveMiB) << 20;
    // One heap for all threads (threads would otherwise each get a heap of their own on small
    // pages), big blocks from it too rather than from mappings of their own, and no handing
    // back of its top, which would come back on small pages.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, int(2 * reserve));
    mallopt(M_MMAP_THRESHOLD, int(2 * reserve));
    // Growing the heap by the reserve at once and giving the block back leaves the reserve
    // as the heap's free top, all in one stretch of address space to mark.
    void* block = std::malloc(reserve);
    char* const end = static_cast<char*>(sbrk(0));
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + 4095) & ~std::uintptr_t(4095);
    if (block && reinterpret_cast<std::uintptr_t>(end) > from + reserve / 2)
        madvise(reinterpret_cast<void*>(from), size_t(reinterpret_cast<std::uintptr_t>(end) - from),
                MADV_HUGEPAGE);
    std::free(block);
    // Blocks of 32 MB and more (none in a race) get mappings of their own again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#else
    (void)reserveMiB;
#endif
}

}  // namespace ardun
