#include "core/zeroed_memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ruvel {

namespace {

// Below this size a table fits the caches well enough; above it, it gets
// pages of its own (and huge ones where the system offers them).
constexpr std::size_t mapped_bytes = std::size_t(1) << 21;

}  // namespace

void* allocate_zeroed_memory(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= mapped_bytes) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        madvise(memory, bytes, MADV_HUGEPAGE);
        return memory;
    }
#endif
    return std::calloc(bytes, 1);
}

void release_zeroed_memory(void* memory, std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= mapped_bytes) {
        munmap(memory, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(memory);
}

}  // namespace ruvel
