/*
 * Keeps the autostart state as a flag under a mutex. The three operations check the fault set by
 * fail_with first, so a failed enable or disable leaves the flag as it was.
 */
#include "platform/fake/memory_autostart.hpp"

namespace brimel::platform {

Result<bool> MemoryAutostart::is_enabled() {
    std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    return enabled_;
}

Status MemoryAutostart::enable() {
    std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    enabled_ = true;
    return {};
}

Status MemoryAutostart::disable() {
    std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    enabled_ = false;
    return {};
}

void MemoryAutostart::fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

}  // namespace brimel::platform
