#include "store/clip_deletion.hpp"

#include <cstdio>
#include <string>

namespace brimel {

Result<int64_t> delete_clips(sqlite3* db, std::string_view where, const std::vector<SqlValue>& params) {
    int64_t deleted = 0;
    bool secret = false;
    {
        // RETURNING lists the clips this statement removed, not the index rows its trigger removed.
        const std::string sql = "DELETE FROM clips WHERE " + std::string(where) + " RETURNING is_secret";
        auto stmt = TRY(Statement::prepare(db, sql));
        TRY(stmt.bind_all(params));
        while (TRY(stmt.step())) {
            ++deleted;
            // A flag that cannot be read counts as a secret.
            secret = secret || stmt.boolean(0).value_or(true);
        }
    }
    // Only a secret's text needs the scrub: the index merge and the checkpoint grow with the history.
    if (secret) {
        if (auto scrubbed = scrub_deleted_secrets(db); !scrubbed)
            std::fprintf(stderr, "[store] scrub after deleting a secret failed: %s\n", scrubbed.error().c_str());
    }
    return deleted;
}

Status scrub_deleted_secrets(sqlite3* db) {
    TRY(exec_batch(db, "INSERT INTO clips_fts (clips_fts) VALUES ('optimize')"));
    // The pragma would report a checkpoint held up by a reader in a result row, not as an error.
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    return {};
}

}  // namespace brimel
