#include "store/clip_deletion.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "store/background_checkpoints.hpp"

namespace brimel {

namespace {

using Clock = std::chrono::steady_clock;

// A batch aims at this long a hold of the lock; its size follows what the last one cost.
constexpr auto kBatchTarget = std::chrono::milliseconds(5);
// Between batches the lock stays free this long when another thread waits for it: a mutex taken
// again at once would go back to this thread before the waiter could wake and take it.
constexpr auto kPauseBetweenBatches = std::chrono::microseconds(500);
// A waiter that has not had its turn after this many pauses (a busy machine) waits one batch more,
// so that a stream of them cannot hold the deletion up for ever.
constexpr int kMostPausesBetweenBatches = 20;
constexpr int64_t kFirstBatch = 128;
constexpr int64_t kMaxBatch = 16'384;

struct Removed {
    int64_t count = 0;
    bool secret = false;
};

// Runs a DELETE … RETURNING is_secret: RETURNING lists the clips the statement removed, not the
// index rows its trigger removed.
Status delete_returning(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& params, Removed& removed) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    while (TRY(stmt.step())) {
        ++removed.count;
        // A flag that cannot be read counts as a secret.
        removed.secret = removed.secret || stmt.boolean(0).value_or(true);
    }
    return {};
}

// Only a secret's text needs the scrub: the index merge and the checkpoint grow with the history.
void scrub_after(sqlite3* db, const Removed& removed) {
    if (!removed.secret) return;
    if (auto scrubbed = scrub_deleted_secrets(db); !scrubbed)
        std::fprintf(stderr, "[store] scrub after deleting a secret failed: %s\n", scrubbed.error().c_str());
}

// A batch commits without waiting for the disk: on a busy disk the wait for each commit's sync was
// most of a bulk deletion's time. WAL keeps the file whole all the same; a power cut in the middle
// can only bring back clips of the last batches, and the end of the run syncs everything. While
// the checkpoints run beside the batches, the commits leave them to that thread.
class BatchCommits {
public:
    BatchCommits(sqlite3* db, bool checkpoints_beside) : db_(db) {
        saved_sync_ = query_single_value<int64_t>(db_, "PRAGMA synchronous").value_or(kFull);
        (void)exec_batch(db_, "PRAGMA synchronous=NORMAL");
        if (checkpoints_beside) {
            saved_pages_ = query_single_value<int64_t>(db_, "PRAGMA wal_autocheckpoint").value_or(kAutoPages);
            sqlite3_wal_autocheckpoint(db_, 0);
        }
    }
    ~BatchCommits() {
        (void)exec_batch(db_, ("PRAGMA synchronous=" + std::to_string(saved_sync_)).c_str());
        if (saved_pages_) sqlite3_wal_autocheckpoint(db_, static_cast<int>(*saved_pages_));
    }
    BatchCommits(const BatchCommits&) = delete;
    BatchCommits& operator=(const BatchCommits&) = delete;

private:
    static constexpr int64_t kFull = 2;
    static constexpr int64_t kAutoPages = 1000;
    sqlite3* db_;
    int64_t saved_sync_ = kFull;
    std::optional<int64_t> saved_pages_;
};

// The checkpoint syncs the log before it copies it into the file; a reader holding it up only
// leaves part of the log uncopied, and the next synced commit syncs it. For a database in memory.
void sync_log(sqlite3* db) {
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "[store] sync after a bulk deletion failed: %s\n", sqlite_error_text(db).c_str());
}

int64_t next_batch(int64_t batch, Clock::duration took) {
    const auto took_us = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    const auto target_us = std::chrono::duration_cast<std::chrono::microseconds>(kBatchTarget).count();
    // Grows at most fourfold a batch, so one cheap batch cannot make the next one long.
    return std::clamp<int64_t>(batch * target_us / took_us, 1, std::min(batch * 4, kMaxBatch));
}

// Deletes what `selection` names ("… FROM clips WHERE …", its parameters first), oldest rowid
// first, batch by batch, until a batch comes back short.
Result<int64_t> delete_in_batches(DbState& state, const std::string& selection, std::vector<SqlValue> params,
                                  PoisonedLock poisoned = PoisonedLock::refuse) {
    const std::string sql = "DELETE FROM clips WHERE rowid IN (SELECT rowid " + selection +
                            " ORDER BY rowid LIMIT ?" + std::to_string(params.size() + 1) + ") RETURNING is_secret";
    params.emplace_back(int64_t{0});
    Removed total;
    std::optional<BackgroundCheckpoints> checkpoints;
    bool let_in = false;
    for (int64_t batch = kFirstBatch;;) {
        // The last batch's lock is free by now: the waiters take it before the next batch does.
        for (int pause = 0; let_in && pause < kMostPausesBetweenBatches; ++pause) {
            std::this_thread::sleep_for(kPauseBetweenBatches);
            let_in = state.has_waiters();
        }
        Status deleted;
        {
            auto db = poisoned == PoisonedLock::use ? Result<DbGuard>(state.lock_even_if_poisoned()) : state.lock();
            if (!db) return fail(db.error());
            if (!checkpoints) checkpoints.emplace((*db)->get());
            params.back() = batch;
            Removed removed;
            const auto started = Clock::now();
            {
                BatchCommits commits((*db)->get(), checkpoints->running());
                deleted = delete_returning((*db)->get(), sql, params, removed);
            }
            total.count += removed.count;
            total.secret = total.secret || removed.secret;
            if (deleted && removed.count == batch) {
                batch = next_batch(batch, Clock::now() - started);
                let_in = state.has_waiters();
                continue;
            }
            if (total.secret) {
                // The scrub's own checkpoint syncs too, and no other may run beside it.
                checkpoints.reset();
                scrub_after((*db)->get(), total);
            } else if (!checkpoints->running() && total.count > 0) {
                sync_log((*db)->get());
            }
        }
        // The last checkpoint runs without the lock.
        checkpoints.reset();
        if (!deleted) return fail(deleted.error());
        return total.count;
    }
}

// The rowid of the newest clip the query's first row names, or none.
Result<std::optional<int64_t>> rowid_bound(DbState& state, const char* sql, const std::vector<SqlValue>& params) {
    auto db = TRY(state.lock());
    auto stmt = TRY(Statement::prepare(db->get(), sql));
    TRY(stmt.bind_all(params));
    if (!TRY(stmt.step())) return std::nullopt;
    return TRY(stmt.opt_int64(0));
}

}  // namespace

Result<int64_t> delete_clip(sqlite3* db, const std::string& id) {
    Removed removed;
    TRY(delete_returning(db, "DELETE FROM clips WHERE id = ?1 RETURNING is_secret", {id}, removed));
    scrub_after(db, removed);
    return removed.count;
}

Result<int64_t> wipe_clips(DbState& state) {
    // Clips captured while the wipe runs are newer than the bound and stay.
    const auto newest = TRY(rowid_bound(state, "SELECT MAX(rowid) FROM clips", {}));
    if (!newest) return 0;
    return delete_in_batches(state, "FROM clips WHERE rowid <= ?1", {*newest});
}

Result<int64_t> delete_expired_clips(DbState& state, int64_t now, PoisonedLock poisoned) {
    return delete_in_batches(state, "FROM clips WHERE expires_at IS NOT NULL AND expires_at < ?1", {now}, poisoned);
}

Result<int64_t> trim_history(DbState& state, int64_t keep, const std::optional<std::string>& spared) {
    // The newest clip that goes; it and every older non-starred clip go. Clips added meanwhile are
    // newer and stay.
    const auto bound = TRY(rowid_bound(state,
                                       "SELECT rowid FROM clips WHERE is_starred = 0 AND id IS NOT ?1 "
                                       "ORDER BY rowid DESC LIMIT 1 OFFSET ?2",
                                       {value_or_null(spared), std::max<int64_t>(keep, 0)}));
    if (!bound) return 0;
    return delete_in_batches(state, "FROM clips WHERE rowid <= ?1 AND is_starred = 0 AND id IS NOT ?2",
                             {*bound, value_or_null(spared)});
}

Status scrub_deleted_secrets(sqlite3* db) {
    TRY(exec_batch(db, "INSERT INTO clips_fts (clips_fts) VALUES ('optimize')"));
    // The pragma would report a checkpoint held up by a reader in a result row, not as an error.
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    return {};
}

}  // namespace brimel
