// Running work on the GTK main thread from any thread, and waiting there for its answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "util/result.hpp"

namespace brimel::platform {

// Runs `work` at once when called inside the running main loop's thread; otherwise queues it to
// the main loop (never runs it on the calling thread, even while the loop is not running yet).
void invoke_on_main(std::function<void()> work);

// True on the thread that runs the main loop, while it runs it.
bool on_main_thread();

// One answer handed from the main loop to a waiting thread. Shared, so that an answer arriving
// after the waiter gave up still has somewhere to go; only the first answer counts.
template <class T>
class MainLoopReply {
public:
    void give(T value) {
        {
            std::lock_guard lock(mutex_);
            if (!answer_) answer_ = std::move(value);
        }
        done_.notify_all();
    }

private:
    template <class U>
    friend Result<U> ask_main_loop(const std::stop_token&, std::optional<std::chrono::milliseconds>,
                                   std::function<void(std::shared_ptr<MainLoopReply<U>>)>);
    std::mutex mutex_;
    std::condition_variable_any done_;
    std::optional<T> answer_;
};

// Runs `start` on the main loop and waits until it, or a callback it starts, gives the answer.
// Gives up when `stop` is requested (the program is ending) or, with a bound, when that passes.
template <class T>
Result<T> ask_main_loop(const std::stop_token& stop, std::optional<std::chrono::milliseconds> bound,
                        std::function<void(std::shared_ptr<MainLoopReply<T>>)> start) {
    auto reply = std::make_shared<MainLoopReply<T>>();
    invoke_on_main([reply, start = std::move(start)] { start(reply); });
    std::unique_lock lock(reply->mutex_);
    if (!reply->answer_) {
        // Waiting here would keep the loop from ever running the work.
        if (on_main_thread()) return fail("the answer is not there yet on the desktop's main thread");
        auto answered = [&] { return reply->answer_.has_value(); };
        if (bound) reply->done_.wait_for(lock, stop, *bound, answered);
        else reply->done_.wait(lock, stop, answered);
    }
    if (reply->answer_) return std::move(*reply->answer_);
    if (stop.stop_requested()) return fail("the desktop's main loop has ended");
    return fail("the desktop's main loop did not answer within " + std::to_string(bound->count()) + " ms");
}

}  // namespace brimel::platform
