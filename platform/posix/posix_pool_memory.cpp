#include <sys/mman.h>

#include <cstdint>

#include "platform/pool_memory.h"

namespace tarnwick::platform {

void* allocate_pool_memory(size_t bytes) {
    const size_t size = pool_chunk_size(bytes);
    // Large pages need an aligned range: map one chunk more and trim the
    // ends to the first aligned chunk.
    const size_t span = size + POOL_CHUNK_BYTES;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + POOL_CHUNK_BYTES - 1) / POOL_CHUNK_BYTES * POOL_CHUNK_BYTES;
    if (aligned > start) ::munmap(mapped, aligned - start);
    const uintptr_t end = aligned + size;
    if (start + span > end) ::munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    // The pool fills the chunk soon: one call maps it instead of a fault per
    // page, which is what costs where large pages are not to be had. Older
    // kernels refuse the advice, and then the pages come one fault at a time.
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_POPULATE_WRITE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void release_pool_memory(void* memory, size_t bytes) {
    if (memory) ::munmap(memory, pool_chunk_size(bytes));
}

}  // namespace tarnwick::platform
