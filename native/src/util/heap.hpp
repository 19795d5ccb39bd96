// Handing memory back to the system once a large answer is gone. glibc keeps what a thread frees
// in that thread's arena (every task-pool thread has one of its own), and raises its thresholds
// as large blocks come and go, so that a single large answer used to leave hundreds of MiB
// resident for good.
#pragma once

#include <cstddef>
#include <new>

namespace brimel {

// Blocks of at least this size get mappings of their own.
inline constexpr size_t kOwnMappingBytes = size_t{1} << 20;

// Fixes glibc's thresholds, called once at start: a block of kOwnMappingBytes or more is mapped
// on its own and unmapped when freed, from whichever thread frees it, and an arena keeps at most
// that much free at its top. malloc_trim cannot shrink the top of a thread's arena; this does.
void give_large_blocks_own_mappings();

// Hands the free pages inside every arena back to the system (malloc_trim): what a tree of many
// small blocks leaves behind. It takes milliseconds, up to hundreds after a tree of 100,000
// records: for after large answers only.
void trim_heap();

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// `bytes` rounded up to whole huge pages.
constexpr size_t huge_page_multiple(size_t bytes) { return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }

// A mapping of `bytes` (whole huge pages) at a huge page's boundary, asked for huge pages; nullptr
// when none can be made. On a virtual machine that shadows the page tables, the first touch of
// each 4 KiB page costs tens of microseconds, mapped ahead or not; a huge page costs that once.
// Without transparent huge pages it is an ordinary mapping.
void* map_huge_pages(size_t bytes);
void unmap_huge_pages(void* at, size_t bytes);

// For the large lists a search fills: blocks of kOwnMappingBytes or more on huge pages, the
// others from the heap.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kOwnMappingBytes) return static_cast<T*>(::operator new(bytes));
        if (void* at = map_huge_pages(huge_page_multiple(bytes))) return static_cast<T*>(at);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kOwnMappingBytes) return ::operator delete(p);
        unmap_huge_pages(p, huge_page_multiple(bytes));
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace brimel
