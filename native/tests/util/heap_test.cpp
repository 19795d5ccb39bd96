#include "util/heap.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace brimel {
namespace {

bool page_mapped(const void* at) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) / page * page), 1, &resident) == 0;
}

// A block at the threshold and one just past three huge pages: each starts on a boundary, is
// writable to its last huge page's end, and is gone whole once freed.
TEST(HugePageAllocator, LargeBlocksAreWholeHugePagesAtABoundaryGoneWhenFreed) {
    HugePageAllocator<int64_t> allocator;
    for (size_t bytes : {kOwnMappingBytes, 3 * kHugePageBytes + sizeof(int64_t)}) {
        const size_t n = bytes / sizeof(int64_t);
        int64_t* block = allocator.allocate(n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
        const size_t whole = huge_page_multiple(bytes) / sizeof(int64_t);
        std::fill(block, block + whole, int64_t{7});
        EXPECT_EQ(std::count(block, block + whole, int64_t{7}), static_cast<ptrdiff_t>(whole));
        allocator.deallocate(block, n);
        EXPECT_FALSE(page_mapped(block)) << bytes;
        EXPECT_FALSE(page_mapped(block + whole - 1)) << bytes;
    }
}

// Growing from the heap onto huge pages and shrinking back keeps every element.
TEST(HugePageAllocator, AVectorKeepsItsElementsAcrossTheThreshold) {
    std::vector<int32_t, HugePageAllocator<int32_t>> list;
    const int32_t count = static_cast<int32_t>(3 * kOwnMappingBytes / sizeof(int32_t));
    for (int32_t i = 0; i < count; ++i) list.push_back(i);
    std::vector<int32_t> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin(), expected.end()));
    list.resize(1000);
    list.shrink_to_fit();
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin(), expected.begin() + 1000));
}

}  // namespace
}  // namespace brimel
