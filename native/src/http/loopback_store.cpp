/*
 * Runs the loopback routes' database work: each function gets a borrowed connection whose lock the
 * caller already holds, and returns JSON or text for the answer, or a StoreError that the routes
 * turn into a status. List reads go through json_list, which runs a statement and has a row reader
 * build one object per row. Those readers address columns by position, so each SELECT and its
 * reader must change together. Statements that hand out clip contents leave secret clips out in
 * SQL or, for search, in the ranking before it.
 */
#include "http/loopback_store.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include "store/clip_store.hpp"
#include "store/project_store.hpp"
#include "store/search.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/version.hpp"

namespace brimel::http {

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr const char* kClipNotFound = "clip not found";

// Carries no is_secret condition, so secret clips count here although the reads below never return
// them.
constexpr const char* kTodayClipsSql = "SELECT COUNT(*) FROM clips WHERE created_at > ?1";

// The fixed limit keeps this read short, which matters because answer_without_waiting runs it on
// the server's event loop.
constexpr const char* kRecentSql =
    "SELECT id, content, content_type, created_at FROM clips WHERE is_secret = 0 "
    "ORDER BY created_at DESC LIMIT 10";
// A secret clip's id matches no row, so it is answered exactly like an unknown id.
constexpr const char* kContentSql = "SELECT content FROM clips WHERE id = ?1 AND is_secret = 0";
// The hits that rank_matches chose, best first; secret clips are left out there.
constexpr const char* kSearchSql =
    "SELECT c.id, c.content, c.content_type, c.project_id, c.created_at "
    "FROM json_each(?1) AS ranked CROSS JOIN clips c ON c.rowid = ranked.value ORDER BY ranked.key";
constexpr const char* kClipByIdSql =
    "SELECT id, content, content_type, project_id, tags, is_starred, created_at, summary FROM clips "
    "WHERE id = ?1 AND is_secret = 0";

StoreError db_error(std::string text) { return {StoreError::Kind::Db, std::move(text)}; }
StoreError not_found() { return {StoreError::Kind::NotFound, kClipNotFound}; }

int64_t count_or_zero(sqlite3* db, const char* sql, const std::vector<store::SqlValue>& params = {}) {
    return store::query_single_value<int64_t>(db, sql, params).value_or(0);
}

// query_list leaves out a row it cannot read and ends at a failed step, so once rows come no
// failure reaches the caller; only preparing and binding give the Db error.
template <class Reader>
StoreResult<SortedJson> json_list(sqlite3* db, const char* sql, const std::vector<store::SqlValue>& params,
                                  Reader&& read) {
    auto rows = store::query_list<SortedJson>(db, sql, params, std::forward<Reader>(read));
    if (!rows) return std::unexpected(db_error(std::move(rows).error()));
    // No rows give an empty array, not an error.
    return SortedJson(std::move(*rows));
}

// The leading columns, read as text under these keys in order.
Result<SortedJson> text_columns(const store::Statement& row, std::initializer_list<const char*> keys) {
    SortedJson j = SortedJson::object();
    int col = 0;
    // The keys must follow the SELECT's order: three keys read columns 0, 1 and 2, which is why
    // the row readers go on at column 3.
    for (const char* key : keys) j[key] = TRY(row.text(col++));
    return j;
}

// Every clip statement here starts with these three columns.
Result<SortedJson> clip_fields(const store::Statement& row) {
    return text_columns(row, {"id", "content", "content_type"});
}

Result<SortedJson> recent_from_row(const store::Statement& row) {
    SortedJson j = TRY(clip_fields(row));
    j["created_at"] = TRY(row.int64(3));
    return j;
}

Result<SortedJson> search_hit_from_row(const store::Statement& row) {
    SortedJson j = TRY(clip_fields(row));
    j["project_id"] = json_or_null<SortedJson>(TRY(row.opt_text(3)));
    j["created_at"] = TRY(row.int64(4));
    return j;
}

Result<SortedJson> clip_detail_from_row(const store::Statement& row) {
    SortedJson j = TRY(clip_fields(row));
    // The key stays in the object even without a project, its value then null.
    j["project_id"] = json_or_null<SortedJson>(TRY(row.opt_text(3)));
    // The stored array text goes out as a string, not decoded.
    j["tags"] = TRY(row.text(4));
    j["is_starred"] = TRY(row.boolean(5));
    j["created_at"] = TRY(row.int64(6));
    j["summary"] = json_or_null<SortedJson>(TRY(row.opt_text(7)));
    return j;
}

}  // namespace

SortedJson http_stats(sqlite3* db) {
    SortedJson j = SortedJson::object();
    j["total_clips"] = store::count_clips(db);
    j["total_projects"] = store::count_projects(db).value_or(0);
    // A sliding window of 24 hours, not the calendar day: with now at 100,000,000 ms the bound is
    // 13,600,000, and a clip created at exactly that moment is not counted.
    j["today_clips"] = count_or_zero(db, kTodayClipsSql, {now_ms() - kDayMs});
    j["version"] = kAppVersion;
    return j;
}

StoreResult<SortedJson> http_recent_clips(sqlite3* db) { return json_list(db, kRecentSql, {}, recent_from_row); }

// A failed read also comes back as NotFound, so the paste route answers 404 for it.
StoreResult<std::string> http_clip_content(sqlite3* db, const std::string& id) {
    auto content = store::query_single_value<std::string>(db, kContentSql, {id});
    if (!content) return std::unexpected(not_found());
    return std::move(*content);
}

StoreResult<SortedJson> http_search(sqlite3* db, std::string_view query, int64_t limit) {
    const auto terms = store::fts_terms(query);
    // A query that yields no terms is answered with an empty list before the database is touched.
    if (terms.empty()) return SortedJson::array();
    auto ranked = store::rank_matches(db, terms, {.secrets = false}, limit);
    if (!ranked) return std::unexpected(db_error(std::move(ranked).error()));
    // The ranked rowids travel as one JSON array parameter. json_each numbers its elements from 0,
    // so ordering by that key keeps the best hit first, and CROSS JOIN makes SQLite walk the array
    // first and look up each clip by rowid.
    return json_list(db, kSearchSql, {store::rowid_list_json(*ranked)}, search_hit_from_row);
}

StoreResult<SortedJson> http_projects(sqlite3* db) {
    auto projects = store::list_projects(db);
    if (!projects) return std::unexpected(db_error(std::move(projects).error()));
    // Made an array up front so that no projects reads as an empty list.
    SortedJson list = SortedJson::array();
    for (const auto& p : *projects) list.push_back({{"id", p.id}, {"name", p.name}, {"color", p.color}});
    return list;
}

// Stores the clip as given: id, creation time and the secret mark must be set before, as post_clip
// does.
StoreResult<void> http_insert_clip(sqlite3* db, const store::Clip& clip) {
    auto done = store::insert_clip(db, store::clip_row(clip));
    if (!done) return std::unexpected(db_error(std::move(done).error()));
    return {};
}

StoreResult<SortedJson> http_clip_by_id(sqlite3* db, const std::string& id) {
    // The id is the key, so there is at most one row; a failure anywhere reads as a missing clip.
    auto rows = store::query_list<SortedJson>(db, kClipByIdSql, {id}, clip_detail_from_row);
    if (!rows || rows->empty()) return std::unexpected(not_found());
    return std::move(rows->front());
}

}  // namespace brimel::http
