#include "bundle/bundle_merge.hpp"

#include "bundle/merge_kinds.hpp"

namespace brimel::bundle {

Result<MergeCounts> merge_bundle(const store::BatchRunner& run, const BundlePayload& payload, MergeStrategy strategy) {
    MergeCounts counts;
    // Each batch is IMMEDIATE: the write lock is held from its first lookup on, so nothing can
    // change a row between its lookup and its write.
    const auto in_batch = [&](const store::WriteBatch& rows) {
        return run([&](sqlite3* db) { return store::commit_batch(db, rows); });
    };
    // Projects first: a clip may belong to a project that only this payload brings.
    TRY(in_batch([&](sqlite3* db) { return merge_projects(db, payload.projects, strategy, counts); }));
    for (size_t next = 0; next < payload.clips.size();)
        TRY(in_batch([&](sqlite3* db) { return merge_clips(db, payload.clips, next, strategy, counts); }));
    TRY(in_batch([&](sqlite3* db) -> Status {
        TRY(merge_vault_items(db, payload.vault_items, strategy, counts));
        TRY(merge_rules(db, payload.rules, strategy, counts));
        return merge_webhooks(db, payload.webhooks, strategy, counts);
    }));
    return counts;
}

Result<MergeCounts> merge_bundle(sqlite3* db, const BundlePayload& payload, MergeStrategy strategy) {
    return merge_bundle(store::batches_on(db), payload, strategy);
}

}  // namespace brimel::bundle
