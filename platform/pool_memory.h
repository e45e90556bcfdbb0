// Memory for pools that grow by large chunks (the front end's nodes):
// zero-filled pages straight from the system, on large pages where the
// system offers them, so that filling a pool costs few page faults.
#pragma once

#include <cstddef>

namespace tarnwick::platform {

// The size that allocate_pool_memory rounds every request up to.
constexpr size_t POOL_CHUNK_BYTES = 2 * 1024 * 1024;

// At least `bytes` zero bytes (see pool_chunk_size), or null when the
// system has none left.
void* allocate_pool_memory(size_t bytes);
// Gives back what allocate_pool_memory returned for the same `bytes`.
void release_pool_memory(void* memory, size_t bytes);

inline size_t pool_chunk_size(size_t bytes) {
    return (bytes + POOL_CHUNK_BYTES - 1) / POOL_CHUNK_BYTES * POOL_CHUNK_BYTES;
}

}  // namespace tarnwick::platform
