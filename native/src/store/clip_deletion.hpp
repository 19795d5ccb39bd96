// Every deletion of clips goes through here, so that a deleted secret leaves no copy of its text
// in the database file or its write-ahead log, and so that deleting many clips never shuts the
// rest of the program out of the database for long. A clip's webhook deliveries go with it, by
// the trigger that the delivery queue's schema puts on clips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/connection.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// One clip by id; answers the number removed (0 or 1). When it was a secret,
// scrub_deleted_secrets follows at once; its failure is logged and leaves the answer as it is,
// since the clip is gone all the same. The caller holds the DbState lock.
Result<int64_t> delete_clip(sqlite3* db, const std::string& id);

// Deletions of many clips run in batches of a few milliseconds, each under its own hold of the
// lock, so that capture and the page's commands go on between them; the scrub, when a secret
// went, runs once after the last batch. Each answers the number of clips removed. What was deleted
// before a failed batch stays deleted. The caller does not hold the lock.

// Every clip stored when the call begins, starred ones included.
Result<int64_t> wipe_clips(DbState& state);
enum class PoisonedLock {
    refuse,  // answers the lock's text
    use,     // goes on: a failed holder leaves the connection usable
};

// Every clip whose expiry is set and lies before `now`, starred or not, found by the index of
// expires_at: a sweep that finds nothing reads no more than the first entry of it.
Result<int64_t> delete_expired_clips(DbState& state, int64_t now,
                                     PoisonedLock poisoned = PoisonedLock::refuse);
// Keeps the `keep` newest non-starred clips by insertion order (never by created_at, which a clock
// set back would turn around) and deletes the older non-starred ones. Starred clips and `spared`
// (the clip just captured) are neither counted nor deleted; a `keep` of 0 or less deletes every
// other non-starred clip.
Result<int64_t> trim_history(DbState& state, int64_t keep, const std::optional<std::string>& spared);

// Removes the traces that deleted rows leave behind. The connection zeroes freed space itself
// (secure_delete); FTS5 keeps deleted terms in its older segments until they are merged, so the
// index is merged into one segment; the WAL keeps whole copies of the pages, so it is written
// back into the file and truncated.
Status scrub_deleted_secrets(sqlite3* db);

}  // namespace brimel::store
