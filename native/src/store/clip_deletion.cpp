#include "store/clip_deletion.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "store/background_checkpoints.hpp"
#include "store/search.hpp"
#include "store/write_batches.hpp"

namespace brimel::store {

namespace {

using Clock = std::chrono::steady_clock;

// A batch aims at this long a hold of the lock; its size follows what the last one cost.
constexpr auto kBatchTarget = std::chrono::milliseconds(5);
constexpr int64_t kFirstBatch = 128;
constexpr int64_t kMaxBatch = 16'384;

struct Removed {
    int64_t count = 0;
    bool secret = false;
    std::optional<int64_t> furthest;  // the largest position a row answered, when it answers one
};

// Runs a DELETE … RETURNING is_secret, with each row's position second where the statement has
// one: RETURNING lists the clips the statement removed, not the index rows its trigger removed.
Status delete_returning(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& params, Removed& removed) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    const bool positioned = stmt.column_count() > 1;
    while (TRY(stmt.step())) {
        ++removed.count;
        // A flag that cannot be read counts as a secret.
        removed.secret = removed.secret || stmt.boolean(0).value_or(true);
        if (!positioned) continue;
        // A position that is not an integer moves nothing on: the next batch starts no later.
        if (auto at = stmt.opt_int64(1); at && *at) removed.furthest = std::max(**at, removed.furthest.value_or(**at));
    }
    return {};
}

Result<DbGuard> lock_state(DbState& state, PoisonedLock poisoned) {
    if (poisoned == PoisonedLock::use) return state.lock_even_if_poisoned();
    return state.lock();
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

// Runs DELETE statements in batches, each under its own hold of the lock, and keeps what they
// removed; finish() scrubs or syncs once after the last of them.
class BatchedDeletion {
public:
    BatchedDeletion(DbState& state, PoisonedLock poisoned) : state_(state), poisoned_(poisoned) {}
    BatchedDeletion(const BatchedDeletion&) = delete;
    BatchedDeletion& operator=(const BatchedDeletion&) = delete;

    // `sql` deletes at most its last parameter's count of rows and answers a row for each, whose
    // first column says whether the row was a secret's. Runs until a batch comes back short. With
    // `resume_at`, the rows also answer their position, in the order the batches delete them, and
    // the next batch starts from the furthest, bound as that parameter.
    Status run(const std::string& sql, std::vector<SqlValue> params, bool counted = true,
               std::optional<size_t> resume_at = std::nullopt) {
        params.emplace_back(int64_t{0});
        for (int64_t batch = kFirstBatch;;) {
            // The last batch's lock is free by now: the waiters take it before the next batch does.
            let_waiters_in(state_);
            auto db = TRY(hold());
            params.back() = batch;
            Removed removed;
            const auto started = Clock::now();
            Status deleted;
            {
                BatchCommits commits(db->get(), checkpoints_->running());
                deleted = delete_returning(db->get(), sql, params, removed);
            }
            if (counted) total_.count += removed.count;
            total_.secret = total_.secret || removed.secret;
            if (!deleted) return deleted;
            if (removed.count < batch) return {};
            if (resume_at && removed.furthest) params[*resume_at] = *removed.furthest;
            batch = next_batch(batch, Clock::now() - started);
        }
    }

    // Runs `step` under one hold of the lock, committing as the batches do.
    Status under_lock(const std::function<Status(sqlite3*)>& step) {
        auto db = TRY(hold());
        BatchCommits commits(db->get(), checkpoints_->running());
        return step(db->get());
    }

    // Ends the deletion after `last`, the status of its last step: the scrub when a secret went,
    // else a sync of what the batches committed without one. Answers the count, or `last`'s error.
    Result<int64_t> finish(const Status& last) {
        {
            auto db = lock();
            if (db && total_.secret) {
                // The scrub's own checkpoint syncs too, and no other may run beside it.
                checkpoints_.reset();
                scrub_after((*db)->get(), total_);
            } else if (db && checkpoints_ && !checkpoints_->running() && total_.count > 0) {
                sync_log((*db)->get());
            }
        }
        // The last checkpoint runs without the lock.
        checkpoints_.reset();
        if (!last) return fail(last.error());
        return total_.count;
    }

private:
    Result<DbGuard> lock() { return lock_state(state_, poisoned_); }
    // The lock, with the checkpoints started beside the first batch.
    Result<DbGuard> hold() {
        auto db = TRY(lock());
        if (!checkpoints_) checkpoints_.emplace(db->get());
        return db;
    }

    DbState& state_;
    PoisonedLock poisoned_;
    std::optional<BackgroundCheckpoints> checkpoints_;
    Removed total_;
};

// Deletes the clips `selection` names ("FROM clips WHERE …", its parameters first), oldest rowid
// first.
std::string clip_batch_sql(const std::string& selection, size_t params) {
    return "DELETE FROM clips WHERE rowid IN (SELECT rowid " + selection + " ORDER BY rowid LIMIT ?" +
           std::to_string(params + 1) + ") RETURNING is_secret";
}

// The expired clips by the index of expires_at (idx_clips_expires), in the order of their expiry,
// from the furthest expiry the last batch deleted: the clips before it are gone, and a clip added
// meanwhile with an earlier expiry waits for the next sweep. The first batch starts from the
// lowest number (-9e999 is minus infinity), so no expiry of any kind of number is passed over.
constexpr const char* kAnyExpiredSql =
    "SELECT EXISTS (SELECT 1 FROM clips WHERE expires_at IS NOT NULL AND expires_at < ?1)";
constexpr const char* kExpiredBatchSql =
    "DELETE FROM clips WHERE rowid IN (SELECT rowid FROM clips WHERE expires_at IS NOT NULL AND expires_at < ?1 "
    "AND expires_at >= coalesce(?2, -9e999) ORDER BY expires_at LIMIT ?3) RETURNING is_secret, expires_at";
constexpr size_t kExpiredResumeParam = 1;

Result<int64_t> delete_in_batches(DbState& state, const std::string& selection, std::vector<SqlValue> params) {
    BatchedDeletion deletion(state, PoisonedLock::refuse);
    const std::string sql = clip_batch_sql(selection, params.size());
    return deletion.finish(deletion.run(sql, std::move(params)));
}

// The rowid of the newest clip the query's first row names, or none.
Result<std::optional<int64_t>> rowid_bound(sqlite3* db, const char* sql, const std::vector<SqlValue>& params) {
    auto stmt = TRY(Statement::prepare(db, sql));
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
    BatchedDeletion deletion(state, PoisonedLock::refuse);
    // Clips captured while the wipe runs are newer than the bound and stay; they go into the
    // new index.
    std::optional<int64_t> newest;
    bool set_aside = false;
    TRY(deletion.under_lock([&](sqlite3* db) -> Status {
        newest = TRY(rowid_bound(db, "SELECT MAX(rowid) FROM clips", {}));
        if (newest) set_aside = TRY(set_fts_aside(db));
        return {};
    }));
    if (!newest) return 0;
    Status deleted = deletion.run(clip_batch_sql("FROM clips WHERE rowid <= ?1", 1), {*newest});
    if (set_aside) {
        // The old index's rows hold every wiped text: they go with the same zeroing, batch by
        // batch, as the clips did.
        for (const auto& table : kFtsSetAsideRowTables) {
            if (!deleted) break;
            const std::string name(table.name);
            deleted = deletion.run("DELETE FROM " + name + " WHERE rowid IN (SELECT rowid FROM " + name + " WHERE " +
                                       table.emptied + " ORDER BY rowid LIMIT ?1) RETURNING 0",
                                   {}, false);
        }
        if (deleted) deleted = deletion.under_lock(drop_set_aside_fts);
        // The clips the wipe did not reach are found again at once; the old index goes at the
        // next start.
        if (!deleted)
            if (auto indexed = deletion.under_lock([&](sqlite3* db) { return index_clips_up_to(db, *newest); });
                !indexed)
                std::fprintf(stderr, "[store] index after a failed wipe: %s\n", indexed.error().c_str());
    }
    return deletion.finish(deleted);
}

Result<int64_t> delete_expired_clips(DbState& state, int64_t now, PoisonedLock poisoned) {
    // Nearly every sweep finds nothing: one look at the index, and none of the batches' set-up.
    {
        auto db = TRY(lock_state(state, poisoned));
        if (!TRY(query_single_value<bool>(db->get(), kAnyExpiredSql, {now}))) return 0;
    }
    BatchedDeletion deletion(state, poisoned);
    return deletion.finish(deletion.run(kExpiredBatchSql, {now, nullptr}, true, kExpiredResumeParam));
}

Result<int64_t> trim_history(DbState& state, int64_t keep, const std::optional<std::string>& spared) {
    // The newest clip that goes; it and every older non-starred clip go. Clips added meanwhile are
    // newer and stay.
    std::optional<int64_t> bound;
    {
        auto db = TRY(state.lock());
        bound = TRY(rowid_bound(db->get(),
                                "SELECT rowid FROM clips WHERE is_starred = 0 AND id IS NOT ?1 "
                                "ORDER BY rowid DESC LIMIT 1 OFFSET ?2",
                                {value_or_null(spared), std::max<int64_t>(keep, 0)}));
    }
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

}  // namespace brimel::store
