#include "platform/clipboard_changes.hpp"

#include <utility>

namespace brimel {

void ClipboardChanges::set_listener(std::function<void()> listener) {
    auto held = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
    std::lock_guard lock(mutex_);
    listener_ = std::move(held);
}

void ClipboardChanges::changed() {
    count_.fetch_add(1, std::memory_order_acq_rel);
    std::shared_ptr<const std::function<void()>> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) (*listener)();
}

}  // namespace brimel
