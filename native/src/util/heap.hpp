// Handing memory back to the system once a large answer is gone. glibc keeps what a thread frees
// in that thread's arena (every task-pool thread has one of its own), and raises its thresholds
// as large blocks come and go, so that a single large answer used to leave hundreds of MiB
// resident for good.
#pragma once

#include <cstddef>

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

}  // namespace brimel
