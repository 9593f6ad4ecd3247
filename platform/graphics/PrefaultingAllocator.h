#pragma once
#include <cstddef>

namespace platform {

// SDL's allocator (malloc and free) with one change: the pages of a large
// block (a texture's pixels, the window's frame buffer) are filled in one
// call, not faulted in one at a time on first touch, which on a virtual
// machine costs about as much as decoding the picture.
namespace PrefaultingAllocator {

// Blocks from this size on are filled in at once.
constexpr size_t LARGE_BLOCK = 256 * 1024;

// Makes these SDL's memory functions, when SDL has no block outstanding yet
// (else SDL would free a block with the wrong function): call it before the
// first SDL call. True when installed, now or before.
bool InstallForSdl();

// The functions themselves, with malloc, calloc, realloc and free's contracts.
void* Allocate(size_t size);
void* AllocateZeroed(size_t count, size_t size);
void* Reallocate(void* block, size_t size);
void Free(void* block);

} // namespace PrefaultingAllocator

} // namespace platform
