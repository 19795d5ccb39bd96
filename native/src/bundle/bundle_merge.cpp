#include "bundle/bundle_merge.hpp"

#include "bundle/merge_kinds.hpp"

namespace brimel::bundle {

namespace {

// Anything but a commit (an error, an exception) leaves the database as it was before BEGIN.
class MergeTransaction {
public:
    explicit MergeTransaction(sqlite3* db) : db_(db) {}
    MergeTransaction(const MergeTransaction&) = delete;
    MergeTransaction& operator=(const MergeTransaction&) = delete;
    ~MergeTransaction() {
        if (!committed_) (void)exec_batch(db_, "ROLLBACK");
    }
    [[nodiscard]] Status commit() {
        TRY(exec_batch(db_, "COMMIT"));
        committed_ = true;
        return {};
    }

private:
    sqlite3* db_;
    bool committed_ = false;
};

}  // namespace

Status run_again(Statement& statement, const std::vector<SqlValue>& values) {
    sqlite3_reset(statement.raw());
    TRY(statement.bind_all(values));
    return statement.run();
}

Result<MergeCounts> merge_bundle(sqlite3* db, const BundlePayload& payload, MergeStrategy strategy) {
    // IMMEDIATE: the write lock is held from the first lookup on, so nothing can change a row
    // between its lookup and its write.
    TRY(exec_batch(db, "BEGIN IMMEDIATE"));
    MergeTransaction transaction(db);
    MergeCounts counts;
    // Projects first: a clip may belong to a project that only this payload brings.
    TRY(merge_projects(db, payload.projects, strategy, counts));
    TRY(merge_clips(db, payload.clips, strategy, counts));
    TRY(merge_vault_items(db, payload.vault_items, counts));
    TRY(merge_rules(db, payload.rules, strategy, counts));
    TRY(merge_webhooks(db, payload.webhooks, strategy, counts));
    TRY(transaction.commit());
    return counts;
}

}  // namespace brimel::bundle
