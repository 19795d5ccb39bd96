/*
 * Runs the program's asynchronous work on two thread pools, one for tasks and timers and one for
 * calls that block. The ordered lane is a strand over the blocking pool, so its jobs never overlap
 * but still share that pool's threads.
 */
#include "core/runtime.hpp"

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
    // hardware_concurrency may answer 0 when the count is unknown; the result is then 2.
    return std::max(2u, std::thread::hardware_concurrency());
}
}  // namespace

// The strand is built from blocking_'s executor, so blocking_ must stay declared before in_order_.
// At least one blocking thread is made, since a pool with none would run nothing.
Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_thread_count(task_threads)),
      blocking_(std::max(1u, blocking_threads)),
      in_order_(asio::make_strand(blocking_.get_executor())) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { asio::post(tasks_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) { asio::post(blocking_, std::move(work)); }

void Runtime::spawn_blocking_in_order(std::function<void()> work) { asio::post(in_order_, std::move(work)); }

asio::any_io_executor Runtime::executor() { return tasks_.get_executor(); }

void Runtime::shutdown() {
    stop_.request_stop();
    // Joined first, while the task threads still run, so tasks posted by the last blocking jobs
    // are carried out.
    blocking_.join();
    tasks_.join();
}

// Blocks the calling thread. Called from the blocking pool it takes up a thread the job may need;
// with a single one it would wait forever.
Status run_blocking_and_wait(Runtime& runtime, std::string_view job, std::function<Status()> work) {
    const std::string name(job);
    auto done = std::make_shared<std::promise<Status>>();
    auto answer = done->get_future();
    runtime.spawn_blocking([done, name, work = std::move(work)] {
        try {
            // work() finishes before set_value begins, so if it throws, the promise is still unset
            // and a handler below can fill it.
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
