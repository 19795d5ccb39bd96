/*
 * Records each call before deciding its outcome, so refused and failed ones show in calls() too.
 * Accelerators are compared as plain strings, and registering one twice lists it twice.
 */
#include "platform/fake/recorded_global_shortcuts.hpp"

namespace brimel::platform {

Status RecordedGlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    calls_.push_back("unregister_all");
    // Returns before the clear, so after a failure the accelerators still count as registered.
    if (unregister_error_) return fail(*unregister_error_);
    registered_.clear();
    return {};
}

Status RecordedGlobalShortcuts::register_shortcut(const std::string& accelerator) {
    std::lock_guard lock(mutex_);
    calls_.push_back("register " + accelerator);
    for (const auto& [refused, error] : refused_)
        if (refused == accelerator) return fail(error);
    registered_.push_back(accelerator);
    return {};
}

void RecordedGlobalShortcuts::refuse(const std::string& accelerator, std::string error) {
    std::lock_guard lock(mutex_);
    // Refusals add up and stay. For an accelerator refused twice, register_shortcut finds the
    // first entry and reports its error.
    refused_.emplace_back(accelerator, std::move(error));
}

void RecordedGlobalShortcuts::fail_unregister(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    unregister_error_ = std::move(error);
}

std::vector<std::string> RecordedGlobalShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<std::string> RecordedGlobalShortcuts::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace brimel::platform
