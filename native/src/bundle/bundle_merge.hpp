// Merging a bundle's payload into the database: projects first (so that clips of projects new to
// this database keep them), then clips by the merge strategy, snippets, rules and webhooks. Rows that exist are updated in place, never deleted and inserted again: a
// replaced project keeps its clips, a replaced webhook its deliveries, a replaced clip its secret
// mark.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "bundle/bundle_payload.hpp"
#include "store/write_batches.hpp"
#include "util/result.hpp"

namespace brimel::bundle {

struct MergeCounts {
    uint64_t clips_imported = 0;
    uint64_t clips_skipped = 0;
    uint64_t clips_updated = 0;
    uint64_t projects_imported = 0;
    uint64_t vault_items_imported = 0;
    uint64_t vault_items_skipped = 0;  // stored already, or their shortcut was taken
    uint64_t vault_items_updated = 0;  // stored already, given the bundle's shortcut
    uint64_t rules_imported = 0;
    uint64_t rules_disabled = 0;  // on before, switched off since what they do changed
    uint64_t webhooks_imported = 0;
    uint64_t webhooks_disabled = 0;  // on before, switched off since where they post or what they receive changed
};

// The merge runs in batches of a few milliseconds (the projects; the clips, kWriteBatchRows at a
// time; the rest), each in a transaction of its own, so that a large bundle does not shut the
// program out of the database. A clip that cannot be merged is skipped with a line
// "[bundle] skip clip: {reason}" on standard error; any other failed statement ends the merge with
// the database's text, and what was written before it stays.
Result<MergeCounts> merge_bundle(const store::BatchRunner& run, const BundlePayload& payload, MergeStrategy strategy);
// The same on a connection the caller holds for the whole merge.
Result<MergeCounts> merge_bundle(sqlite3* db, const BundlePayload& payload, MergeStrategy strategy);

}  // namespace brimel::bundle
