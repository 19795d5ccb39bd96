// The change counter of a clipboard that can tell its changes, and the one listener told of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace brimel::platform {

class ClipboardChanges {
public:
    uint64_t count() const { return count_.load(std::memory_order_acquire); }
    // Stopped by the next change: a read that waits on the clipboard's owner of the moment stops
    // waiting once another program has taken the clipboard, whose copy the next read gets.
    std::stop_token next_change() const;
    // Replaces the listener set before; an empty one tells nobody.
    void set_listener(std::function<void()> listener);
    // Counts one change, ends the waits on the owner before it (unless the owner stayed the same:
    // a program that copies again answers what it was asked as well), then tells the listener on
    // the calling thread, outside the lock: it may read the clipboard's state at once.
    void changed(bool new_owner = true);

private:
    std::atomic<uint64_t> count_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<const std::function<void()>> listener_;
    std::stop_source next_change_;
};

}  // namespace brimel::platform
