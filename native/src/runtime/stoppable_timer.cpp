/*
 * Ties a timer to the run time's stop token. create() makes the shared object first and registers
 * the stop callback second, because the callback needs a weak reference to an object that already
 * has an owner.
 */
#include "runtime/stoppable_timer.hpp"

#include <asio/post.hpp>

namespace brimel {

StoppableTimer::StoppableTimer(Runtime& runtime, const asio::any_io_executor& executor)
    : strand_(asio::make_strand(executor)), timer_(strand_), stop_(runtime.stop_token()) {}

std::shared_ptr<StoppableTimer> StoppableTimer::create(Runtime& runtime) { return create(runtime, runtime.executor()); }

std::shared_ptr<StoppableTimer> StoppableTimer::create(Runtime& runtime, const asio::any_io_executor& executor) {
    auto made = std::make_shared<StoppableTimer>(runtime, executor);
    // The callback is stored in the timer object itself: a strong reference here would keep the
    // object alive through its own member.
    std::weak_ptr<StoppableTimer> weak = made;
    // Runs at once when stop was requested already.
    made->on_stop_.emplace(made->stop_, std::function<void()>([weak] {
                               if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->timer_.cancel(); });
                           }));
    return made;
}

}  // namespace brimel
