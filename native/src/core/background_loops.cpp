#include "core/background_loops.hpp"

#include <string>

#include "runtime/periodic_loop.hpp"
#include "store/clip_deletion.hpp"
#include "store/settings.hpp"
#include "util/clock.hpp"
#include "util/secret_memory.hpp"

namespace brimel {

int64_t sweep_expired_clips(AppHandle& app) {
    // The previous holder of a poisoned lock left the connection usable. What goes is mostly
    // secrets: the database's working copies of their text go with them.
    int64_t count = 0;
    run_in_secret_scope([&] {
        count = store::delete_expired_clips(app.db(), now_ms(), store::PoisonedLock::use).value_or(0);
    });
    if (count > 0) app.emit("clips-expired", std::to_string(count));
    return count;
}

bool request_sync_if_enabled(AppHandle& app) {
    bool enabled = false;
    {
        // The switch is read through a poisoned lock: the previous holder left the connection usable.
        auto db = app.db().lock_even_if_poisoned();
        enabled =
            store::read_setting_flag(db->get(), "sync_enabled", store::FlagRule::exactly_true, /*when_missing=*/false);
    }
    if (!enabled) return false;
    app.emit("sync-requested", "null");
    return true;
}

void expire_clips_loop(AppHandle& app, std::chrono::milliseconds period) {
    start_periodic_loop(app.runtime(), period, [&app] { sweep_expired_clips(app); });
}

void sync_tick_loop(AppHandle& app, std::chrono::milliseconds period) {
    start_periodic_loop(app.runtime(), period, [&app] { request_sync_if_enabled(app); });
}

}  // namespace brimel
