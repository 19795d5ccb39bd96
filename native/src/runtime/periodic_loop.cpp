#include "runtime/periodic_loop.hpp"

#include <asio/post.hpp>
#include <memory>

#include "runtime/stoppable_timer.hpp"

namespace brimel {

namespace {

// Its handlers run on the timer's strand, which the stop request also goes through to cancel the
// pending wait.
class PeriodicLoop : public std::enable_shared_from_this<PeriodicLoop> {
public:
    PeriodicLoop(std::shared_ptr<StoppableTimer> timer, std::chrono::milliseconds period, std::function<void()> tick)
        : timer_(std::move(timer)), period_(period), tick_(std::move(tick)) {}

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

}  // namespace

void start_periodic_loop(Runtime& runtime, std::chrono::milliseconds period, std::function<void()> tick) {
    start_periodic_loop(runtime, runtime.executor(), period, std::move(tick));
}

void start_periodic_loop(Runtime& runtime, const asio::any_io_executor& executor, std::chrono::milliseconds period,
                         std::function<void()> tick) {
    std::make_shared<PeriodicLoop>(StoppableTimer::create(runtime, executor), period, std::move(tick))->start();
}

}  // namespace brimel
