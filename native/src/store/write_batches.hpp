// Long writes (deleting many clips, imports) run as a series of short batches, each under its own
// hold of the database lock, so that capture and the page's commands go on between them.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>

#include "store/connection.hpp"
#include "util/result.hpp"

namespace brimel::store {

// An import's batch: at most this many rows, or this much text, in one transaction. A few
// milliseconds; a commit per row is what made large imports slow.
inline constexpr size_t kWriteBatchRows = 250;
inline constexpr size_t kWriteBatchBytes = size_t{256} << 10;

using WriteBatch = std::function<Status(sqlite3*)>;
// Runs one batch with the connection and answers its status, or an error of its own (a poisoned
// lock's), which ends the whole write.
using BatchRunner = std::function<Status(const WriteBatch& batch)>;

// The lock was just released: when another thread waits for it, it stays free until that thread
// has it, or for a short while at most on a busy machine. A mutex taken again at once would go
// back to this thread before the waiter could wake and take it.
void let_waiters_in(DbState& state);

// Each batch under its own hold of `state`'s lock, then let_waiters_in. A lock left poisoned by
// a failed holder answers `poisoned_text`.
BatchRunner batches_under_lock(DbState& state, std::string poisoned_text);
// Each batch at once, on a connection the caller holds for the whole write.
BatchRunner batches_on(sqlite3* db);

// Runs `rows` in one IMMEDIATE transaction and commits what they wrote, also when they failed:
// the rows before a failed one stay, as they would if each committed alone, unless the database
// gave up the transaction itself (a full disk, say), which loses the batch. A failed commit loses
// it too and answers its error through `commit_error`.
Status commit_batch(sqlite3* db, const WriteBatch& rows,
                    const std::function<std::string(const std::string&)>& commit_error = {});

}  // namespace brimel::store
