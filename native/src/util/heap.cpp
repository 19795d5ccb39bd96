#include "util/heap.hpp"

#include <malloc.h>

namespace brimel {

void give_large_blocks_own_mappings() {
    // Setting either turns glibc's moving thresholds off.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

void trim_heap() { malloc_trim(0); }

}  // namespace brimel
