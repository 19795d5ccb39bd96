// Every deletion of clips goes through here, so that a deleted secret leaves no copy of its text
// in the database file or its write-ahead log.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"

namespace brimel {

// DELETE FROM clips WHERE `where` (with ?1… bound to `params`); answers the number of clips
// removed. When one of them was a secret, scrub_deleted_secrets follows at once; its failure is
// logged and leaves the answer as it is, since the clips are gone all the same.
// The caller holds the DbState lock, with no statement of its own still running.
[[nodiscard]] Result<int64_t> delete_clips(sqlite3* db, std::string_view where,
                                           const std::vector<SqlValue>& params = {});

// Removes the traces that deleted rows leave behind. The connection zeroes freed space itself
// (secure_delete); FTS5 keeps deleted terms in its older segments until they are merged, so the
// index is merged into one segment; the WAL keeps whole copies of the pages, so it is written
// back into the file and truncated.
[[nodiscard]] Status scrub_deleted_secrets(sqlite3* db);

}  // namespace brimel
