// What the loopback API reads from and writes to the clip database. The caller holds the
// database lock; each operation runs its statements there and then, keeps nothing and opens no
// transaction. Secret clips are never handed out, though the statistics count them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::http {

struct StoreError {
    enum class Kind { Unauthorized, NotFound, Db } kind;
    std::string text;  // "clip not found" for NotFound; the database's own error text for Db; empty for Unauthorized
};

template <class T>
using StoreResult = Result<T, StoreError>;

// {today_clips, total_clips, total_projects, version}; "today" is the last 24 hours. A count that
// cannot be taken reads 0.
SortedJson http_stats(sqlite3* db);

// The ten newest clips, newest first: [{content, content_type, created_at, id}].
StoreResult<SortedJson> http_recent_clips(sqlite3* db);

// The clip's text; NotFound for a missing clip, a content that is not text or any failure.
StoreResult<std::string> http_clip_content(sqlite3* db, const std::string& id);

// The best `limit` matches for `query` (negative: all of them), best first and equal matches newest
// first: [{content, content_type, created_at, id, project_id}]. No usable word gives [].
StoreResult<SortedJson> http_search(sqlite3* db, std::string_view query, int64_t limit);

// Every project, oldest first: [{color, id, name}].
StoreResult<SortedJson> http_projects(sqlite3* db);

// A new clip from the browser as the route made it (in no project, without tags, not starred).
StoreResult<void> http_insert_clip(sqlite3* db, const store::Clip& clip);

// {content, content_type, created_at, id, is_starred, project_id, summary, tags}, tags being the
// stored JSON array text as a string; NotFound for a missing clip or any failure.
StoreResult<SortedJson> http_clip_by_id(sqlite3* db, const std::string& id);

}  // namespace brimel::http
