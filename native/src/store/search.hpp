// The full-text index over clips (clips_fts, kept in step by triggers), its start-up migration,
// the match expression built from what the user types, and the ranking of the clips it matches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel {

inline constexpr int kFtsSchemaVersion = 3;
inline constexpr int64_t kSearchAnswerLimit = 50;

[[nodiscard]] Status migrate_fts(sqlite3* db);
[[nodiscard]] Status backfill_fts(sqlite3* db);
// Has the kernel read the database file in the background, so that a first search after a reboot
// or a long idle does not wait for the disk page after page. Best effort: nothing is reported.
// Call it before this process opens the file with SQLite: closing any descriptor of the file drops
// every lock the process holds on it, and a connection without its locks lets another process
// delete the log it writes to.
void read_ahead_for_search(const std::filesystem::path& database);

std::string sanitize_fts_term(std::string_view word);
// The words of `text` that a search looks for, each without FTS5's syntax characters; words of
// one byte, or without a letter or digit, are left out.
std::vector<std::string> fts_terms(std::string_view text);
// The match expression of those words, each a prefix, all of them required, or nothing when no
// usable word remains.
std::optional<std::string> build_fts_query(std::string_view text);

// Which matching clips a ranking keeps.
struct MatchScope {
    std::optional<std::string> project_id;  // only the clips of this project
    bool secrets = true;                    // false: no secret clip
};

// The rowids of the clips that match the expression of `terms` (as fts_terms makes them) best,
// in answer order: ascending bm25 score, equal scores newest first (created_at DESC), then in
// rowid order; at most `limit` of them (negative: all). Scores come from the index alone; clip
// rows are read only for the best few. An expression that FTS5 refuses when stepped matches
// nothing.
[[nodiscard]] Result<std::vector<int64_t>> rank_matches(sqlite3* db, const std::vector<std::string>& terms,
                                                        const MatchScope& scope, int64_t limit);

// Binds the ranked rowids as ?1 of a statement that reads them in order with
// "FROM json_each(?1) AS ranked CROSS JOIN clips c ON c.rowid = ranked.value ORDER BY ranked.key".
std::string rowid_list_json(const std::vector<int64_t>& rowids);

// The best 50 clips for `query` (the caller holds the DbState lock).
[[nodiscard]] Result<std::vector<Clip>> search_clips(sqlite3* db, const std::string& query,
                                                     const std::optional<std::string>& project_id);

}  // namespace brimel
