#include "core/background_loops.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "store/clip_deletion.hpp"
#include "core/stoppable_timer.hpp"
#include "store/settings.hpp"
#include "util/clock.hpp"

namespace brimel {

namespace {

// A fixed-rate timer loop: tick n falls due n periods after the first, so a late tick is taken as
// soon as the loop runs again and missed ticks follow one another without a wait. Its handlers
// run on one strand, which the stop request also goes through to cancel the pending wait.
class PeriodicLoop : public std::enable_shared_from_this<PeriodicLoop> {
public:
    PeriodicLoop(Runtime& runtime, std::chrono::milliseconds period, std::function<void()> tick)
        : timer_(StoppableTimer::create(runtime)), period_(period), tick_(std::move(tick)) {}

    void start() {
        due_ = std::chrono::steady_clock::now();
        asio::post(timer_->strand(), [self = shared_from_this()] { self->run_tick(); });
    }

private:
    void run_tick() {
        if (timer_->stopped()) return;
        tick_();
        due_ += period_;
        // A stop requested after this check cancels the wait below through the strand.
        if (timer_->stopped()) return;
        timer_->timer().expires_at(due_);
        timer_->timer().async_wait([self = shared_from_this()](const std::error_code& ec) {
            if (!ec) self->run_tick();
        });
    }

    std::shared_ptr<StoppableTimer> timer_;
    std::chrono::milliseconds period_;
    std::function<void()> tick_;
    std::chrono::steady_clock::time_point due_;
};

void start_loop(AppHandle& app, std::chrono::milliseconds period, std::function<void()> tick) {
    std::make_shared<PeriodicLoop>(app.runtime(), period, std::move(tick))->start();
}

}  // namespace

int64_t sweep_expired_clips(AppHandle& app) {
    int64_t count = 0;
    {
        // The previous holder of a poisoned lock left the connection usable.
        auto db = app.db().lock_even_if_poisoned();
        // Read under the lock: no clip can be inserted between this reading and the DELETE.
        const int64_t now = now_ms();
        count = delete_clips(db->get(), "expires_at IS NOT NULL AND expires_at < ?1", {now}).value_or(0);
    }
    if (count > 0) app.emit("clips-expired", std::to_string(count));
    return count;
}

bool request_sync_if_enabled(AppHandle& app) {
    bool enabled = false;
    {
        // The switch is read through a poisoned lock: the previous holder left the connection usable.
        auto db = app.db().lock_even_if_poisoned();
        enabled = read_setting_flag(db->get(), "sync_enabled", FlagRule::exactly_true, /*when_missing=*/false);
    }
    if (!enabled) return false;
    app.emit("sync-requested", "null");
    return true;
}

void expire_clips_loop(AppHandle& app, std::chrono::milliseconds period) {
    start_loop(app, period, [&app] { sweep_expired_clips(app); });
}

void sync_tick_loop(AppHandle& app, std::chrono::milliseconds period) {
    start_loop(app, period, [&app] { request_sync_if_enabled(app); });
}

}  // namespace brimel
