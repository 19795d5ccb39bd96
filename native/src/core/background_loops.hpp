// The two endless timer loops started with the program: the expiry sweep, which deletes clips
// whose expiry time has passed, and the sync tick, which announces that a cloud sync is due while
// the user has sync switched on. Both tick at once and then at a fixed rate on the task pool, and
// end when the run time shuts down.
#pragma once

#include <chrono>
#include <cstdint>

#include "handle/app_handle.hpp"

namespace brimel {

inline constexpr std::chrono::milliseconds kExpirySweepPeriod{60'000};
inline constexpr std::chrono::milliseconds kSyncTickPeriod{300'000};

// One sweep: deletes every clip whose expires_at lies before now and, when it deleted any,
// emits `clips-expired` with their number. A failed DELETE counts as nothing expired.
int64_t sweep_expired_clips(AppHandle& app);

// One sync tick: emits `sync-requested` when the setting sync_enabled is exactly "true".
bool request_sync_if_enabled(AppHandle& app);

// Start the loops and return at once; the handle must outlive the run time's shutdown.
void expire_clips_loop(AppHandle& app, std::chrono::milliseconds period = kExpirySweepPeriod);
void sync_tick_loop(AppHandle& app, std::chrono::milliseconds period = kSyncTickPeriod);

}  // namespace brimel
