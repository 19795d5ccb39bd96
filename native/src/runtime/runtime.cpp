/*
 * Hands work to three thread pools and drains them at the end without letting a stuck job hold the
 * caller for longer than the bound. Shutdown requests stop, starts one helper thread that joins
 * the pools, and waits on a future which that thread fulfils. The destructor goes the same way and
 * abandons the pools if work is still running.
 */
#include "runtime/runtime.hpp"

#include <asio/post.hpp>
#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace brimel {

namespace {
unsigned task_thread_count(unsigned wanted) {
    if (wanted) return wanted;
    // hardware_concurrency may answer 0 when the count is unknown; the maximum turns that into 2.
    return std::max(2u, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Pools::Pools(unsigned task_threads, unsigned blocking_threads, unsigned outbound_threads)
    : tasks(task_thread_count(task_threads)),
      blocking(std::max(1u, blocking_threads)),
      outbound(std::max(1u, outbound_threads)),
      in_order(asio::make_strand(blocking.get_executor())) {}

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads, unsigned outbound_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads, outbound_threads)),
      tasks_(pools_->tasks),
      blocking_(pools_->blocking) {}

Runtime::~Runtime() {
    if (shutdown()) return;
    // Work still runs in the pools: they stay, and so does the thread waiting on them.
    (void)pools_.release();
    // Destroying a std::thread that is still joinable would end the program.
    drainer_.detach();
}

void Runtime::spawn(std::function<void()> task) { asio::post(tasks_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) { asio::post(blocking_, std::move(work)); }

void Runtime::spawn_blocking_in_order(std::function<void()> work) { asio::post(pools_->in_order, std::move(work)); }

void Runtime::spawn_outbound(std::function<void()> work) { asio::post(pools_->outbound, std::move(work)); }

asio::any_io_executor Runtime::executor() { return tasks_.get_executor(); }

asio::any_io_executor Runtime::outbound_executor() { return pools_->outbound.get_executor(); }

bool Runtime::shutdown(std::chrono::milliseconds bound) {
    stop_.request_stop();
    std::shared_future<void> drained;
    {
        std::lock_guard lock(drain_mutex_);
        // The first call alone starts the joining thread; later calls find the future valid and
        // wait on the same drain.
        if (!drained_.valid()) {
            // A pool's join has no time-out: it runs on a thread of its own, which touches
            // only the pools, so that it may outlive this object.
            std::promise<void> done;
            drained_ = done.get_future().share();
            drainer_ = std::thread([pools = pools_.get(), done = std::move(done)]() mutable {
                // Blocking work and posts first: the tasks they queue still find the task pool running.
                pools->blocking.join();
                pools->outbound.join();
                pools->tasks.join();
                done.set_value();
            });
        }
        // Copied under the lock and waited on outside it, so one waiting caller doesn't hold up
        // another.
        drained = drained_;
    }
    if (drained.wait_for(bound) != std::future_status::ready) return false;
    std::lock_guard lock(drain_mutex_);
    // Of several callers that see the drain finish, the first joins the thread and the others find
    // it no longer joinable.
    if (drainer_.joinable()) drainer_.join();
    return true;
}

Status run_blocking_and_wait(Runtime& runtime, std::string_view job, std::function<Status()> work) {
    const std::string name(job);
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<Status>>();
    auto answer = done->get_future();
    runtime.spawn_blocking([done, name, work = std::move(work)] {
        try {
            done->set_value(work());
        } catch (const std::exception& e) {
            done->set_value(fail("The " + name + " job failed: " + e.what()));
        } catch (...) {
            done->set_value(fail("The " + name + " job failed"));
        }
    });
    try {
        return answer.get();
    } catch (const std::future_error& e) {
        return fail("The " + name + " job was cancelled: " + e.what());
    }
}

}  // namespace brimel
