#include "bundle/bundle_merge.hpp"

namespace brimel::bundle {

Result<MergeCounts> merge_bundle(sqlite3*, const BundlePayload&, MergeStrategy) { return fail("not built yet"); }

}  // namespace brimel::bundle
