/*
 * Ties a timer on its own strand to the run time's stop request, which cancels it.
 */
#include "core/stoppable_timer.hpp"

#include <asio/post.hpp>

namespace brimel {

StoppableTimer::StoppableTimer(Runtime& runtime)
    : strand_(asio::make_strand(runtime.executor())), timer_(strand_), stop_(runtime.stop_token()) {}

std::shared_ptr<StoppableTimer> StoppableTimer::create(Runtime& runtime) {
    auto made = std::make_shared<StoppableTimer>(runtime);
    // The callback lives inside the object, so a shared pointer here would keep it alive for ever.
    std::weak_ptr<StoppableTimer> weak = made;
    // Runs at once when stop was requested already.
    made->on_stop_.emplace(made->stop_, std::function<void()>([weak] {
                               if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->timer_.cancel(); });
                           }));
    return made;
}

}  // namespace brimel
