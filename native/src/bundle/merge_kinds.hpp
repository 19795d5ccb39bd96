// The merge of each kind of a payload list, as merge_bundle runs them, each inside a transaction
// of merge_bundle's. Each adds to its own counters; an error ends the whole merge.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <vector>

#include "bundle/bundle_merge.hpp"
#include "store/sqlite.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

using PayloadList = std::vector<SortedJson>;

// Clips never fail the merge unless the database gave up the transaction under them. Merges a
// batch's worth from `next` on (kWriteBatchRows, or kWriteBatchBytes of text) and moves `next`
// past them.
Status merge_clips(sqlite3* db, const PayloadList& clips, size_t& next, MergeStrategy strategy,
                   MergeCounts& counts);
Status merge_projects(sqlite3* db, const PayloadList& projects, MergeStrategy strategy,
                      MergeCounts& counts);
Status merge_vault_items(sqlite3* db, const PayloadList& items, MergeStrategy strategy, MergeCounts& counts);
Status merge_rules(sqlite3* db, const PayloadList& rules, MergeStrategy strategy, MergeCounts& counts);
Status merge_webhooks(sqlite3* db, const PayloadList& webhooks, MergeStrategy strategy,
                      MergeCounts& counts);

}  // namespace brimel::bundle
