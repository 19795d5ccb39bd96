#include "store/write_batches.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "store/sqlite.hpp"

namespace brimel::store {

namespace {

constexpr auto kPauseForWaiters = std::chrono::microseconds(500);
// A waiter that has not had its turn after this many pauses waits one batch more, so that a
// stream of them cannot hold the write up for ever.
constexpr int kMostPausesForWaiters = 20;

}  // namespace

void let_waiters_in(DbState& state) {
    for (int pause = 0; state.has_waiters() && pause < kMostPausesForWaiters; ++pause)
        std::this_thread::sleep_for(kPauseForWaiters);
}

BatchRunner batches_under_lock(DbState& state, std::string poisoned_text) {
    return [&state, poisoned_text = std::move(poisoned_text)](const WriteBatch& batch) -> Status {
        {
            auto db = state.lock();
            if (!db) return fail(poisoned_text);
            TRY(batch((*db)->get()));
        }
        let_waiters_in(state);
        return {};
    };
}

BatchRunner batches_on(sqlite3* db) {
    return [db](const WriteBatch& batch) { return batch(db); };
}

Status commit_batch(sqlite3* db, const WriteBatch& rows,
                    const std::function<std::string(const std::string&)>& commit_error) {
    const bool in_transaction = exec_batch(db, "BEGIN IMMEDIATE").has_value();
    Status written = rows(db);
    if (in_transaction && !sqlite3_get_autocommit(db)) {
        auto committed = exec_batch(db, "COMMIT");
        if (!committed) {
            (void)exec_batch(db, "ROLLBACK");
            if (written) written = fail(commit_error ? commit_error(committed.error()) : committed.error());
        }
    }
    return written;
}

}  // namespace brimel::store
