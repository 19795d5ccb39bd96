/*
 * Builds the SQL that writes and reads rows of the clips table and runs it on the connection the
 * caller passes in. Bulk writes go through a ClipWriter: a record becomes a flat row, the row
 * becomes a list of values, and the list is bound to a statement kept for the next row. The other
 * functions each run a single statement by id, project or flag. None of the SQL here begins a
 * transaction, so each write commits by itself unless the caller has begun one. The numbered
 * parameters and the value lists must keep the same order, since nothing else ties them together.
 */
#include "store/clip_store.hpp"

namespace brimel::store {

namespace {

// Starts at INTO so that insert_sql can put either form of INSERT before it.
constexpr const char* kInsertColumns =
    "INTO clips (id, content, content_type, project_id, source_app, source_url, tags, is_starred, created_at, "
    "is_secret, expires_at, summary) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// The leading space matters: this text is joined straight onto the closing parenthesis of the
// VALUES list.
constexpr const char* kUpdateOnConflict =
    " ON CONFLICT(id) DO UPDATE SET content = excluded.content, content_type = excluded.content_type, "
    "project_id = excluded.project_id, source_app = excluded.source_app, source_url = excluded.source_url, "
    "tags = excluded.tags, is_starred = excluded.is_starred, created_at = excluded.created_at, "
    "expires_at = excluded.expires_at, summary = excluded.summary";

// The numbers differ from the insert's after ?9: is_secret is not bound here, so expires_at is ?10
// and summary ?11.
constexpr const char* kOverwriteSql =
    "UPDATE clips SET content = ?2, content_type = ?3, project_id = ?4, source_app = ?5, source_url = ?6, "
    "tags = ?7, is_starred = ?8, created_at = ?9, expires_at = ?10, summary = ?11 WHERE id = ?1";

constexpr const char* kCreatedAtSql = "SELECT created_at FROM clips WHERE id = ?1";

std::string insert_sql(OnConflict on_conflict) {
    switch (on_conflict) {
        case OnConflict::ignore: return std::string("INSERT OR IGNORE ") + kInsertColumns;
        case OnConflict::update: return std::string("INSERT ") + kInsertColumns + kUpdateOnConflict;
        // A plain INSERT needs no clause, so this case leaves the switch for the return below.
        case OnConflict::fail: break;
    }
    return std::string("INSERT ") + kInsertColumns;
}

// ?1 to ?12 in the insert's column order; without is_secret (?10) for the overwrite.
std::vector<SqlValue> row_values(const ClipRow& row, bool with_secret_mark = true) {
    std::vector<SqlValue> values = {row.id,
            row.content,
            row.content_type,
            value_or_null(row.project_id),
            value_or_null(row.source_app),
            value_or_null(row.source_url),
            row.tags,
            int64_t{row.is_starred ? 1 : 0},
            row.created_at,
            int64_t{row.is_secret ? 1 : 0},
            value_or_null(row.expires_at),
            value_or_null(row.summary)};
    // Index 9 is is_secret, bound as ?10 in the insert. Erasing it moves expires_at from ?11 to
    // ?10 and summary from ?12 to ?11, the eleven values kOverwriteSql takes. A column added
    // before it must change this index too.
    if (!with_secret_mark) values.erase(values.begin() + 9);
    return values;
}

}  // namespace

ClipRow clip_row(const Clip& clip) {
    // Filled by position, so the order must follow ClipRow's declaration: neighbours of the same
    // type, such as source_app and source_url, would swap without a compile error.
    return ClipRow{clip.id,         clip.content,    clip.content_type,         clip.project_id,
                   clip.source_app, clip.source_url, text_list_json(clip.tags), clip.is_starred,
                   clip.created_at, clip.is_secret,  clip.expires_at,           clip.summary};
}

Result<ClipWriter> ClipWriter::prepare(sqlite3* db, OnConflict on_conflict) {
    return ClipWriter(db, TRY(Statement::prepare(db, insert_sql(on_conflict))));
}

Result<bool> ClipWriter::insert(const ClipRow& row) {
    TRY(insert_.run_again(row_values(row)));
    // An update after a conflict counts as a change too, so false comes only from a row that was
    // ignored.
    return insert_.changes() > 0;
}

Status ClipWriter::overwrite(const ClipRow& row) {
    // Prepared on first use, so a writer that only inserts never pays for it. A failed prepare
    // returns before the assignment, and the next call tries again.
    if (!overwrite_) overwrite_ = TRY(Statement::prepare(db_, kOverwriteSql));
    return overwrite_->run_again(row_values(row, /*with_secret_mark=*/false));
}

std::optional<int64_t> ClipWriter::stored_created_at(const std::string& id) {
    if (!lookup_) {
        auto prepared = Statement::prepare(db_, kCreatedAtSql);
        if (!prepared) return std::nullopt;
        lookup_ = std::move(*prepared);
    }
    std::optional<int64_t> created_at;
    if (lookup_->reset_and_bind({id})) {
        const auto row = lookup_->step();
        // The first test is for an error in the step, the second for whether a row came back.
        if (row && *row) {
            if (const auto value = lookup_->int64(0)) created_at = *value;
        }
    }
    // A SELECT left on its row would keep its read transaction open, so it is reset on every path,
    // after the value has been copied out.
    lookup_->reset();
    return created_at;
}

Status insert_clip(sqlite3* db, const ClipRow& row) {
    auto writer = TRY(ClipWriter::prepare(db, OnConflict::fail));
    // The bool can be dropped: with OnConflict::fail a duplicate id arrives as an error, not as
    // false.
    TRY(writer.insert(row));
    return {};
}

Result<std::vector<Clip>> list_clips(sqlite3* db, int64_t limit, const std::optional<std::string>& project_id) {
    static const std::string kAll =
        std::string("SELECT ") + kClipColumns + "\n    FROM clips ORDER BY created_at DESC LIMIT ?1";
    static const std::string kOfProject = std::string("SELECT ") + kClipColumns +
                                          "\n    FROM clips WHERE project_id = ?1 ORDER BY created_at DESC LIMIT ?2";
    // The limit is ?2 here but ?1 in the query without a project.
    if (project_id) return query_list<Clip>(db, kOfProject, {*project_id, limit}, clip_from_row);
    return query_list<Clip>(db, kAll, {limit}, clip_from_row);
}

Result<std::string> read_clip_content(sqlite3* db, const std::string& id) {
    return query_single_value<std::string>(db, "SELECT content FROM clips WHERE id = ?1", {id});
}

Result<bool> clip_is_secret(sqlite3* db, const std::string& id) {
    return query_single_value<bool>(db, "SELECT is_secret FROM clips WHERE id = ?1", {id});
}

Result<bool> holds_secret_clips(sqlite3* db) {
    // EXISTS answers one row even for an empty table, so having no secrets reads as false, not as
    // a missing row.
    return query_single_value<bool>(db, "SELECT EXISTS (SELECT 1 FROM clips WHERE is_secret = 1)");
}

Result<bool> is_secret_clip_text(sqlite3* db, const std::string& content) {
    return query_single_value<bool>(db, "SELECT EXISTS (SELECT 1 FROM clips WHERE is_secret = 1 AND content = ?1)",
                                    {content});
}

int64_t count_clips(sqlite3* db) { return query_single_value<int64_t>(db, "SELECT COUNT(*) FROM clips").value_or(0); }

Status set_clip_content(sqlite3* db, const std::string& id, const std::string& content) {
    return execute(db, "UPDATE clips SET content = ?1 WHERE id = ?2", {content, id});
}

Status set_clip_tags(sqlite3* db, const std::string& id, const std::vector<std::string>& tags) {
    return execute(db, "UPDATE clips SET tags = ?1 WHERE id = ?2", {text_list_json(tags), id});
}

Status set_clip_starred(sqlite3* db, const std::string& id, bool starred) {
    return execute(db, "UPDATE clips SET is_starred = ?1 WHERE id = ?2", {int64_t{starred ? 1 : 0}, id});
}

Result<bool> set_clip_project(sqlite3* db, const std::string& id, const std::optional<std::string>& project_id) {
    // SQLite counts the rows matched, so setting the project a clip already has still answers
    // true.
    return TRY(execute_counting(db, "UPDATE clips SET project_id = ?1 WHERE id = ?2", {value_or_null(project_id), id})) >
           0;
}

Status set_clip_expiry(sqlite3* db, const std::string& id, int64_t expires_at) {
    // The sweep deletes where expires_at < now: an expiry of 1000 survives a sweep at 1000 and
    // goes at 1001.
    return execute(db, "UPDATE clips SET expires_at = ?1 WHERE id = ?2", {expires_at, id});
}

Status mark_clip_safe(sqlite3* db, const std::string& id) {
    // Both columns go together: delete_expired_clips looks only at expires_at, so a clip that kept
    // its expiry would still be deleted.
    return execute(db, "UPDATE clips SET is_secret = 0, expires_at = NULL WHERE id = ?1", {id});
}

Status set_clip_summary(sqlite3* db, const std::string& id, const std::string& summary) {
    return execute(db, "UPDATE clips SET summary = ?1 WHERE id = ?2", {summary, id});
}

Status set_clip_classification(sqlite3* db, const std::string& id, const std::optional<std::string>& content_type,
                               const std::vector<std::string>& tags) {
    // The tags are replaced, not merged, whether or not a type is given.
    if (content_type)
        return execute(db, "UPDATE clips SET content_type = ?1, tags = ?2 WHERE id = ?3",
                       {*content_type, text_list_json(tags), id});
    return set_clip_tags(db, id, tags);
}

Status set_clip_content_and_type(sqlite3* db, const std::string& id, const std::string& content,
                                 const std::string& content_type) {
    return execute(db, "UPDATE clips SET content = ?1, content_type = ?2 WHERE id = ?3", {content, content_type, id});
}

Status move_project_clips_to_inbox(sqlite3* db, const std::string& project_id) {
    return execute(db, "UPDATE clips SET project_id = 'inbox' WHERE project_id = ?1", {project_id});
}

}  // namespace brimel::store
