// A gate that test doubles wait at, as a slow save or a stuck display would hold them, until the
// test opens it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brimel::test {

class Gate {
public:
    // Waits until the gate is open.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Whether someone came to the gate within 10 s.
    bool wait_for_arrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
};

}  // namespace brimel::test
