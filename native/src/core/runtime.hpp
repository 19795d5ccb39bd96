// The asynchronous run time: one pool for tasks and timers, one small pool for blocking work
// (clipboard access, keystrokes, the secrets store's slow work), so a slow call never stalls the tasks.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <functional>
#include <stop_token>
#include <string_view>

#include "util/result.hpp"

namespace brimel {

class Runtime {
public:
    // 0 task threads: one per core, at least two.
    explicit Runtime(unsigned task_threads = 0, unsigned blocking_threads = 3);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> work);
    // Blocking work that runs one job at a time, in the order asked, on the same pool.
    void spawn_blocking_in_order(std::function<void()> work);

    // For timers (asio::steady_timer) that run on the task pool.
    asio::any_io_executor executor();

    // Stop is requested when shutdown begins: endless loops (timers) end on it, so that the
    // pools can drain.
    std::stop_token stop_token() const { return stop_.get_token(); }

    // Requests stop, waits for queued work and stops both pools.
    void shutdown();

private:
    std::stop_source stop_;
    asio::thread_pool tasks_;
    asio::thread_pool blocking_;
    asio::strand<asio::thread_pool::executor_type> in_order_;
};

// Runs `work` on the pool for blocking work and waits for it. A job that throws or is dropped
// unrun answers "The {job} job failed: …" / "The {job} job was cancelled: …" instead of leaving
// the caller waiting.
[[nodiscard]] Status run_blocking_and_wait(Runtime& runtime, std::string_view job, std::function<Status()> work);

}  // namespace brimel
