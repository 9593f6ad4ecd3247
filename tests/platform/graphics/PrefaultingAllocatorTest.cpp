// The allocator the game hands SDL: blocks keep their bytes across a resize
// on either side of the large-block threshold, and zeroed blocks are zero
// even where a large block's pages are filled in ahead of use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/PrefaultingAllocator.h"

using namespace platform;

namespace {

constexpr size_t SMALL = 100;
constexpr size_t LARGE = PrefaultingAllocator::LARGE_BLOCK;

bool Holds(const void* block, size_t size, uint8_t seed)
{
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

void Fill(void* block, size_t size, uint8_t seed)
{
    auto* p = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        p[i] = uint8_t(seed + i * 7);
}

struct Resize {
    size_t From, To;
};

class PrefaultingResize : public ::testing::TestWithParam<Resize> {};

TEST_P(PrefaultingResize, KeepsTheBytesBothSizesHold)
{
    const auto [from, to] = GetParam();
    void* block = PrefaultingAllocator::Allocate(from);
    ASSERT_NE(block, nullptr);
    Fill(block, from, 3);
    void* resized = PrefaultingAllocator::Reallocate(block, to);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(Holds(resized, std::min(from, to), 3));
    Fill(resized, to, 5); // the whole new size is usable
    PrefaultingAllocator::Free(resized);
}

INSTANTIATE_TEST_SUITE_P(AcrossTheThreshold, PrefaultingResize,
                         ::testing::Values(Resize{SMALL, SMALL * 3}, Resize{SMALL, LARGE + 5},
                                           Resize{LARGE + 5, SMALL}, Resize{LARGE, LARGE * 3},
                                           Resize{LARGE * 3, LARGE - 1}, Resize{LARGE * 3, 1}));

TEST(PrefaultingAllocator, ZeroedBlocksAreZeroAndOverflowIsRefused)
{
    for (size_t size : {SMALL, LARGE, LARGE * 2 + 1}) {
        // A large block freed and taken again must not bring back old bytes.
        void* dirty = PrefaultingAllocator::Allocate(size);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xab, size);
        PrefaultingAllocator::Free(dirty);
        auto* zeroed = static_cast<uint8_t*>(PrefaultingAllocator::AllocateZeroed(size, 1));
        ASSERT_NE(zeroed, nullptr);
        size_t nonZero = 0;
        for (size_t i = 0; i < size; ++i)
            nonZero += zeroed[i] != 0;
        EXPECT_EQ(nonZero, 0u) << size;
        PrefaultingAllocator::Free(zeroed);
    }
    EXPECT_EQ(PrefaultingAllocator::AllocateZeroed(SIZE_MAX / 2, 4), nullptr);
    void* fresh = PrefaultingAllocator::Reallocate(nullptr, SMALL);
    EXPECT_NE(fresh, nullptr) << "acts as Allocate";
    PrefaultingAllocator::Free(fresh);
    PrefaultingAllocator::Free(nullptr);
}

} // namespace
