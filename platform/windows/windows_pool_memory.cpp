/*
 * Pool chunks come from VirtualAlloc, reserved and committed at once at pool_chunk_size, and are
 * released whole.
 */
#include <windows.h>

#include "platform/pool_memory.h"

namespace tarnwick::platform {

void* allocate_pool_memory(size_t bytes) {
    return ::VirtualAlloc(nullptr, pool_chunk_size(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pool_memory(void* memory, size_t) {
    if (memory) ::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace tarnwick::platform
