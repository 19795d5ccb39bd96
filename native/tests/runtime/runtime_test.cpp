#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "runtime/runtime.hpp"

namespace brimel {
namespace {

using namespace std::chrono_literals;

// Generous: a bound the tests expect to be met, never one that measures anything.
constexpr auto kEnoughTime = 20s;

// A job that waits until the test opens the gate; shared, since the job may outlive the runtime.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> wait = opened.get_future().share();
};

TEST(Runtime, ShutdownRunsTheQueuedWorkOfBothPools) {
    std::atomic<int> tasks{0};
    std::atomic<int> jobs{0};
    std::atomic<int> follow_ups{0};
    Runtime runtime(1, 1);
    // The first of each keeps its pool's one thread busy, so that the rest is still queued when
    // the shutdown begins.
    runtime.spawn([] { std::this_thread::sleep_for(50ms); });
    runtime.spawn_blocking([] { std::this_thread::sleep_for(50ms); });
    for (int i = 0; i < 20; ++i) {
        runtime.spawn([&] { ++tasks; });
        runtime.spawn_blocking([&] {
            ++jobs;
            runtime.spawn([&] { ++follow_ups; });
        });
    }
    EXPECT_TRUE(runtime.shutdown(kEnoughTime));
    EXPECT_EQ(tasks.load(), 20);
    EXPECT_EQ(jobs.load(), 20);
    EXPECT_EQ(follow_ups.load(), 20) << "tasks that blocking work queued run too";
    EXPECT_TRUE(runtime.stop_token().stop_requested());
    EXPECT_TRUE(runtime.shutdown(kEnoughTime)) << "a second call answers the same";
}

TEST(Runtime, ATimerLoopEndsOnTheStopToken) {
    Runtime runtime(2, 1);
    asio::steady_timer timer(runtime.executor());
    std::atomic<int> ticks{0};
    std::promise<void> ticked;
    std::function<void()> arm = [&] {
        timer.expires_after(1ms);
        timer.async_wait([&](const std::error_code&) {
            if (++ticks == 1) ticked.set_value();
            if (!runtime.stop_token().stop_requested()) arm();
        });
    };
    runtime.spawn(arm);
    ASSERT_EQ(ticked.get_future().wait_for(kEnoughTime), std::future_status::ready);
    EXPECT_TRUE(runtime.shutdown(kEnoughTime));
}

TEST(Runtime, ShutdownGivesUpOnAJobThatDoesNotEnd) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking pool" : "task pool");
        auto gate = std::make_shared<Gate>();
        std::atomic<bool> ended{false};
        Runtime runtime(1, 1);
        auto stuck = [gate, &ended] {
            gate->wait.wait();
            ended = true;
        };
        if (blocking) runtime.spawn_blocking(stuck);
        else runtime.spawn(stuck);

        EXPECT_FALSE(runtime.shutdown(50ms));
        EXPECT_TRUE(runtime.stop_token().stop_requested());
        EXPECT_FALSE(ended.load());
        EXPECT_FALSE(runtime.shutdown(50ms)) << "a second call waits again, as long as it is told";

        gate->opened.set_value();
        EXPECT_TRUE(runtime.shutdown(kEnoughTime));
        EXPECT_TRUE(ended.load());
    }
}

TEST(Runtime, TheDestructorLeavesAJobThatDoesNotEndBehind) {
    auto gate = std::make_shared<Gate>();
    {
        Runtime runtime(1, 1);
        runtime.spawn_blocking([gate] { gate->wait.wait(); });
        EXPECT_FALSE(runtime.shutdown(50ms));
    }  // would never return if it joined the pool
    gate->opened.set_value();  // lets the thread left behind end
}

}  // namespace
}  // namespace brimel
