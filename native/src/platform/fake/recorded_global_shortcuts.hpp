// Global shortcuts for tests: keeps the registered accelerators in order and fails on demand.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_shortcuts.hpp"

namespace brimel::platform {

class RecordedGlobalShortcuts : public GlobalShortcuts {
public:
    Status unregister_all() override;
    // An accelerator listed by refuse() fails with its error and is not registered.
    Status register_shortcut(const std::string& accelerator) override;

    void refuse(const std::string& accelerator, std::string error);
    // unregister_all fails with `error`; nullopt clears the fault.
    void fail_unregister(std::optional<std::string> error);
    std::vector<std::string> registered() const;
    // Every call in order: "unregister_all" or "register <accelerator>".
    std::vector<std::string> calls() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> registered_;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::string, std::string>> refused_;
    std::optional<std::string> unregister_error_;
};

}  // namespace brimel::platform
