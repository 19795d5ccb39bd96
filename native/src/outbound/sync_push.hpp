// Sending this machine's new clips to the hosted table, their content sealed under the sync key.
#pragma once

#include <cstdint>

#include "handle/app_handle.hpp"
#include "outbound/sync_config.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr int kSyncPushBatch = 50;

// Posts the newest unsent non-secret clips (at most kSyncPushBatch), one request at a time, and
// answers how many the table accepted (2xx, or 409 for a row it already holds); each of those
// is logged so that it is never sent again. A clip whose request fails or is refused is left for
// the next push. The database lock is never held during a request.
Result<int64_t> sync_push(AppHandle& app, const SyncConfig& config);

}  // namespace brimel::outbound
