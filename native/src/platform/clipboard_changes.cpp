/*
 * Counts clipboard changes and announces them through a stop token and a listener.
 */
#include "platform/clipboard_changes.hpp"

#include <utility>

namespace brimel::platform {

std::stop_token ClipboardChanges::next_change() const {
    std::lock_guard lock(mutex_);
    return next_change_.get_token();
}

void ClipboardChanges::set_listener(std::function<void()> listener) {
    // Shared ownership keeps a listener alive while changed() runs it, even if it is replaced
    // meanwhile.
    auto held = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
    std::lock_guard lock(mutex_);
    listener_ = std::move(held);
}

void ClipboardChanges::changed(bool new_owner) {
    count_.fetch_add(1, std::memory_order_acq_rel);
    // Without a stop state, request_stop() below does nothing when the owner stayed the same.
    std::stop_source ended(std::nostopstate);
    std::shared_ptr<const std::function<void()>> listener;
    {
        std::lock_guard lock(mutex_);
        if (new_owner) ended = std::exchange(next_change_, std::stop_source());
        listener = listener_;
    }
    ended.request_stop();
    if (listener) (*listener)();
}

}  // namespace brimel::platform
