// The setting `history_limit`: how many non-starred clips the history keeps. One reader serves
// every trimmer (the clipboard watcher's pruning and `auto_cleanup_history`), so they agree.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace brimel::store {

inline constexpr int64_t kDefaultHistoryLimit = 500;

// A signed 64-bit decimal: an optional "+" or "-", then one or more ASCII digits and nothing else.
// Anything else (blanks, fractions, values outside the int64 range) gives kDefaultHistoryLimit.
int64_t parse_history_limit(std::string_view text);

// Reads and parses the setting; a missing row or a value that is not text gives the default.
// The caller holds the DbState lock.
int64_t read_history_limit(sqlite3* db);

}  // namespace brimel::store
