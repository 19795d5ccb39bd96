// A timer on a strand of its own whose pending wait ends as soon as the run time stops: the cancel
// goes through the strand, so it never races the handlers waiting on it.
#pragma once

#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "runtime/runtime.hpp"

namespace brimel {

class StoppableTimer : public std::enable_shared_from_this<StoppableTimer> {
public:
    // On the task pool, or on the given executor of the run time.
    static std::shared_ptr<StoppableTimer> create(Runtime& runtime);
    static std::shared_ptr<StoppableTimer> create(Runtime& runtime, const asio::any_io_executor& executor);

    asio::strand<asio::any_io_executor>& strand() { return strand_; }
    asio::steady_timer& timer() { return timer_; }
    bool stopped() const { return stop_.stop_requested(); }

    // Use create(): the stop wiring needs the shared owner.
    StoppableTimer(Runtime& runtime, const asio::any_io_executor& executor);

private:
    asio::strand<asio::any_io_executor> strand_;
    asio::steady_timer timer_;
    std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace brimel
