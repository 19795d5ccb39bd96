// The clips table: every statement that writes a clip, and the reads that others share. Plain
// statements on the caller's connection; the caller holds the DbState lock for the whole call.
// Deletions live beside it in clip_deletion, where a deleted secret is scrubbed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// A clips row as written: the record's fields, the tags as their stored JSON array text (imports
// and sync keep the text they were given).
struct ClipRow {
    std::string id;
    std::string content;
    std::string content_type;
    std::optional<std::string> project_id;
    std::optional<std::string> source_app;
    std::optional<std::string> source_url;
    std::string tags = "[]";
    bool is_starred = false;
    int64_t created_at = 0;
    bool is_secret = false;
    std::optional<int64_t> expires_at;
    std::optional<std::string> summary;
};

// The record's row, its tags written as compact JSON.
ClipRow clip_row(const Clip& clip);

// What an insert does with a clip whose id is already stored.
enum class OnConflict {
    fail,    // the statement fails with SQLite's constraint error
    ignore,  // nothing is written
    update,  // every column but id and is_secret takes the new value: the secret mark stays this machine's
};

// One prepared statement for many rows (imports write thousands).
class ClipWriter {
public:
    static Result<ClipWriter> prepare(sqlite3* db, OnConflict on_conflict);

    // Whether a row was written or updated; an ignored conflict writes nothing.
    Result<bool> insert(const ClipRow& row);
    // Every column but id and is_secret of the stored clip with the row's id.
    Status overwrite(const ClipRow& row);
    // The stored clip's created_at; none when there is no such clip or it cannot be read.
    std::optional<int64_t> stored_created_at(const std::string& id);

private:
    ClipWriter(sqlite3* db, Statement insert) : db_(db), insert_(std::move(insert)) {}
    sqlite3* db_;
    Statement insert_;
    std::optional<Statement> overwrite_;
    std::optional<Statement> lookup_;
};

// A single new clip; an id already stored fails.
Status insert_clip(sqlite3* db, const ClipRow& row);

// Newest first by created_at; a negative limit lists every clip. With a project, only its clips.
Result<std::vector<Clip>> list_clips(sqlite3* db, int64_t limit,
                                     const std::optional<std::string>& project_id);
// The content of one clip; kNoRowsText when there is none.
Result<std::string> read_clip_content(sqlite3* db, const std::string& id);
// Whether the clip is a secret; kNoRowsText when there is none.
Result<bool> clip_is_secret(sqlite3* db, const std::string& id);
// Whether any clip is a secret (read from the index of secret clips alone).
Result<bool> holds_secret_clips(sqlite3* db);
// Whether some secret clip holds exactly this text.
Result<bool> is_secret_clip_text(sqlite3* db, const std::string& content);
// Every clip, secret or not; a failed count is 0.
int64_t count_clips(sqlite3* db);

// Single-column edits by id. An id that names no clip changes nothing and is no error; the
// answer of set_clip_project says whether a row changed.
Status set_clip_content(sqlite3* db, const std::string& id, const std::string& content);
Status set_clip_tags(sqlite3* db, const std::string& id, const std::vector<std::string>& tags);
Status set_clip_starred(sqlite3* db, const std::string& id, bool starred);
// None takes the clip out of its project; a project that does not exist fails the foreign key.
Result<bool> set_clip_project(sqlite3* db, const std::string& id,
                              const std::optional<std::string>& project_id);
Status set_clip_expiry(sqlite3* db, const std::string& id, int64_t expires_at);
// No longer secret and no expiry; the content type stays.
Status mark_clip_safe(sqlite3* db, const std::string& id);
Status set_clip_summary(sqlite3* db, const std::string& id, const std::string& summary);
// What the AI's classification found: a type (none keeps the stored one) and the tags.
Status set_clip_classification(sqlite3* db, const std::string& id,
                               const std::optional<std::string>& content_type,
                               const std::vector<std::string>& tags);
// The text read from an image replaces the image's content.
Status set_clip_content_and_type(sqlite3* db, const std::string& id, const std::string& content,
                                 const std::string& content_type);
// The clips of a project that goes move to the default project.
Status move_project_clips_to_inbox(sqlite3* db, const std::string& project_id);

}  // namespace brimel::store
