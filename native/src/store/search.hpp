// The full-text index over clips (clips_fts, kept in step by triggers), its start-up migration,
// and the match expression built from what the user types.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel {

inline constexpr int kFtsSchemaVersion = 2;

[[nodiscard]] Status migrate_fts(sqlite3* db);
[[nodiscard]] Status backfill_fts(sqlite3* db);

std::string sanitize_fts_term(std::string_view word);
// The match expression, or nothing when no usable word remains.
std::optional<std::string> build_fts_query(std::string_view text);

// The best 50 clips for `query` (the caller holds the DbState lock).
[[nodiscard]] Result<std::vector<Clip>> search_clips(sqlite3* db, const std::string& query,
                                                     const std::optional<std::string>& project_id);

}  // namespace brimel
