#include "platform/graphics/PrefaultingAllocator.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform::PrefaultingAllocator {

namespace {

// Fills in the pages wholly inside a large block in one call. Pages malloc
// hands out again are already there and cost only a walk of the page table;
// where the kernel cannot do it, the pages fault in one by one as before.
void* Prefault(void* block, size_t size)
{
    if (!block || size < LARGE_BLOCK)
        return block;
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + size) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    return block;
}

} // namespace

void* Allocate(size_t size)
{
    return Prefault(std::malloc(size), size);
}

void* AllocateZeroed(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = std::calloc(count, size);
    return block ? Prefault(block, count * size) : nullptr;
}

void* Reallocate(void* block, size_t size)
{
    return Prefault(std::realloc(block, size), size);
}

void Free(void* block)
{
    std::free(block);
}

bool InstallForSdl()
{
    static std::mutex lock;
    static bool installed = false;
    std::lock_guard guard(lock);
    if (!installed && SDL_GetNumAllocations() == 0)
        installed = SDL_SetMemoryFunctions(Allocate, AllocateZeroed, Reallocate, Free) == 0;
    return installed;
}

} // namespace platform::PrefaultingAllocator
