// Storing the clips that the user's other machines have sent to the hosted table.
#pragma once

#include <cstdint>

#include "handle/app_handle.hpp"
#include "outbound/sync_config.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr int kSyncPullBatch = 100;
inline constexpr const char* kSyncBodyNotArrayText = "error decoding response body";

// What one pull did: the rows stored as clips, and the rows passed over because they carry no
// content or do not open under the sync key (all of them, when the key is another machine's).
struct SyncPullReport {
    int64_t stored = 0;
    int64_t unreadable = 0;
    bool operator==(const SyncPullReport&) const = default;
};

OrderedJson to_json(const SyncPullReport& report);

// Fetches the newest rows of other devices and stores each one that is new here and opens under
// the sync key, as a clip of its own with a new id, logged with the row's id so that it is
// neither fetched again while that clip exists nor ever sent back.
Result<SyncPullReport> sync_pull(AppHandle& app, const SyncConfig& config);

}  // namespace brimel::outbound
