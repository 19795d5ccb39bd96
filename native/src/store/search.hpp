// The full-text index over clips (clips_fts, kept in step by triggers), its start-up migration,
// the match expression built from what the user types, and the ranking of the clips it matches.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

inline constexpr int kFtsSchemaVersion = 3;
inline constexpr int64_t kSearchAnswerLimit = 50;

// Also finishes a wipe that did not end (see set_fts_aside).
Status migrate_fts(sqlite3* db);
Status backfill_fts(sqlite3* db);

// For a wipe of the whole history: removing every row of a large index one by one costs most of
// the wipe, so the index is renamed to kFtsSetAside and an empty one takes its place, in one short
// transaction. The clips still to be wiped are then found by no search. The old index's row
// tables are emptied in batches, so that the zeroing of their pages lets others in, and then it is
// dropped. Answers false, changing nothing, while an earlier one is still there. One found at
// start-up means that a wipe did not end: migrate_fts removes it, scrubs what it held out of the
// file and the log, and builds the index again, since the clips the wipe had not reached have no
// rows in the new one.
inline constexpr const char* kFtsSetAside = "clips_fts_wiped";
struct FtsRowTable {
    const char* name;
    const char* emptied;  // which of its rows the wipe deletes, as an SQL condition
};
// FTS5 opens a table by reading its _config rows and, in _data, its structure record (rowid 10),
// and reads the averages (rowid 1) to rank. They hold no words, and they stay until the table is
// dropped: without them a wipe cut short leaves an index that can neither be opened nor dropped.
inline constexpr std::array<FtsRowTable, 3> kFtsSetAsideRowTables = {{
    {"clips_fts_wiped_content", "TRUE"},
    {"clips_fts_wiped_docsize", "TRUE"},
    {"clips_fts_wiped_data", "rowid NOT IN (1, 10)"},
}};
Result<bool> set_fts_aside(sqlite3* db);
Status drop_set_aside_fts(sqlite3* db);
// Indexes again the clips up to `rowid`, for a wipe that stopped after setting the index aside.
Status index_clips_up_to(sqlite3* db, int64_t rowid);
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
Result<std::vector<int64_t>> rank_matches(sqlite3* db, const std::vector<std::string>& terms,
                                          const MatchScope& scope, int64_t limit);

// Binds the ranked rowids as ?1 of a statement that reads them in order with
// "FROM json_each(?1) AS ranked CROSS JOIN clips c ON c.rowid = ranked.value ORDER BY ranked.key".
std::string rowid_list_json(const std::vector<int64_t>& rowids);

// The best 50 clips for `query` (the caller holds the DbState lock).
Result<std::vector<Clip>> search_clips(sqlite3* db, const std::string& query,
                                       const std::optional<std::string>& project_id);

}  // namespace brimel::store
