// The asynchronous run time: one pool for tasks and timers, one small pool for blocking work
// (clipboard access, keystrokes, the secrets store's slow work), so a slow call never stalls the
// tasks, and one bounded pool for posts to the user's own receivers, which may hang for their
// whole time-out: however many are due, they never hold the task threads.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

#include "util/result.hpp"

namespace brimel {

// How long the end of the program waits for running work.
inline constexpr std::chrono::seconds kShutdownBound{2};

class Runtime {
public:
    // 0 task threads: one per core, at least two.
    explicit Runtime(unsigned task_threads = 0, unsigned blocking_threads = 3, unsigned outbound_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> work);
    // Blocking work that runs one job at a time, in the order asked, on the same pool.
    void spawn_blocking_in_order(std::function<void()> work);
    // Outgoing posts: at most `outbound_threads` run at once, the others wait their turn.
    void spawn_outbound(std::function<void()> work);

    // For timers (asio::steady_timer) that run on the task pool.
    asio::any_io_executor executor();
    // For a timer loop whose ticks make outgoing posts.
    asio::any_io_executor outbound_executor();

    // Stop is requested when shutdown begins: endless loops (timers) end on it, so that the
    // pools can drain.
    std::stop_token stop_token() const { return stop_.get_token(); }

    // Requests stop and lets both pools drain (queued work still runs), waiting at most `bound`.
    // Answers whether all work has ended; when it has not, the work left running may outlive
    // this object, and a later call (the destructor's too) waits at most `bound` again.
    bool shutdown(std::chrono::milliseconds bound = kShutdownBound);

private:
    struct Pools {
        Pools(unsigned task_threads, unsigned blocking_threads, unsigned outbound_threads);
        asio::thread_pool tasks;
        asio::thread_pool blocking;
        asio::thread_pool outbound;
        asio::strand<asio::thread_pool::executor_type> in_order;  // on `blocking`
    };

    std::stop_source stop_;
    // On the heap so that a shutdown that timed out can leave the pools, and the threads stuck in
    // them, behind: destroying a pool joins its threads.
    std::unique_ptr<Pools> pools_;
    asio::thread_pool& tasks_;
    asio::thread_pool& blocking_;
    std::mutex drain_mutex_;
    std::thread drainer_;  // joins the pools
    std::shared_future<void> drained_;
};

// Runs `work` on the pool for blocking work and waits for it. A job that throws or is dropped
// unrun answers "The {job} job failed: …" / "The {job} job was cancelled: …" instead of leaving
// the caller waiting.
Status run_blocking_and_wait(Runtime& runtime, std::string_view job, std::function<Status()> work);

}  // namespace brimel
