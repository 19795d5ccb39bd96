#include "util/heap.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace brimel {

void give_large_blocks_own_mappings() {
    // Setting either turns glibc's moving thresholds off.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

void trim_heap() { malloc_trim(0); }

void* map_huge_pages(size_t bytes) {
    // One huge page more than asked, so that a boundary falls inside; the rest is given back.
    const size_t mapped = bytes + kHugePageBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t at = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (at > begin) ::munmap(raw, at - begin);
    if (const uintptr_t tail = begin + mapped - (at + bytes); tail > 0) ::munmap(reinterpret_cast<void*>(at + bytes), tail);
    // Best effort: without transparent huge pages the mapping keeps small ones.
    (void)::madvise(reinterpret_cast<void*>(at), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(at);
}

void unmap_huge_pages(void* at, size_t bytes) { ::munmap(at, bytes); }

}  // namespace brimel
