#include "bundle/bundle_merge.hpp"

#include "bundle/merge_kinds.hpp"

namespace brimel::bundle {

Result<MergeCounts> merge_bundle(sqlite3* db, const BundlePayload& payload, MergeStrategy strategy) {
    // IMMEDIATE: the write lock is held from the first lookup on, so nothing can change a row
    // between its lookup and its write.
    auto transaction = TRY(Transaction::begin(db, Transaction::Kind::immediate));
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
