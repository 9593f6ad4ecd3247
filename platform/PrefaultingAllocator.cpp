/*
 * Serves SDL's memory requests, taking large blocks straight from mmap with their pages already
 * filled in, and the rest from malloc. A header in front of each block records its size and
 * origin, which Reallocate and Free depend on, so they accept only blocks made here.
 */
#include "platform/PrefaultingAllocator.h"

#include <SDL.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::PrefaultingAllocator {

namespace {

// Before every block; 16 bytes keep the block as aligned as malloc's.
struct alignas(16) Header {
    // The bytes the caller asked for, without this header; munmap needs the header added back.
    size_t Size;
    size_t Mapped;
};
static_assert(sizeof(Header) == 16);

Header* HeaderOf(void* block)
{
    return static_cast<Header*>(block) - 1;
}

void* MapLarge(size_t size)
{
    void* p = mmap(nullptr, size + sizeof(Header), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* h = static_cast<Header*>(p);
    *h = {size, 1};
    return h + 1;
}

} // namespace

void* Allocate(size_t size)
{
    if (size >= LARGE_BLOCK)
        return MapLarge(size);
    auto* h = static_cast<Header*>(std::malloc(size + sizeof(Header)));
    if (!h)
        return nullptr;
    *h = {size, 0};
    return h + 1;
}

void* AllocateZeroed(size_t count, size_t size)
{
    // Dividing first keeps count * size plus the header from wrapping round to a small allocation.
    if (size != 0 && count > (SIZE_MAX - sizeof(Header)) / size)
        return nullptr;
    const size_t total = count * size;
    if (total >= LARGE_BLOCK)
        return MapLarge(total); // fresh anonymous pages are zero
    auto* h = static_cast<Header*>(std::calloc(1, total + sizeof(Header)));
    if (!h)
        return nullptr;
    *h = {total, 0};
    return h + 1;
}

void* Reallocate(void* block, size_t size)
{
    if (!block)
        return Allocate(size);
    Header* old = HeaderOf(block);
    // Only a malloc block that stays small can go to realloc, which carries the header along.
    if (!old->Mapped && size < LARGE_BLOCK) {
        auto* h = static_cast<Header*>(std::realloc(old, size + sizeof(Header)));
        if (!h)
            return nullptr;
        h->Size = size;
        return h + 1;
    }
    // A block that is mapped or becomes large is moved. If that fails, the old block is left as it
    // was, as realloc promises.
    void* moved = Allocate(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, old->Size < size ? old->Size : size);
    Free(block);
    return moved;
}

void Free(void* block)
{
    if (!block)
        return;
    Header* h = HeaderOf(block);
    if (h->Mapped)
        munmap(h, h->Size + sizeof(Header));
    else
        std::free(h);
}

bool InstallForSdl()
{
    static std::mutex lock;
    static bool installed = false;
    std::lock_guard guard(lock);
    // Only before SDL's first allocation: a block from its earlier allocator has no header for
    // Free to read.
    if (!installed && SDL_GetNumAllocations() == 0)
        installed = SDL_SetMemoryFunctions(Allocate, AllocateZeroed, Reallocate, Free) == 0;
    return installed;
}

} // namespace platform::PrefaultingAllocator
