// Start at log-on for tests: a flag, and a failure on demand for each operation.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/autostart.hpp"

namespace brimel::platform {

class MemoryAutostart : public Autostart {
public:
    Result<bool> is_enabled() override;
    Status enable() override;
    Status disable() override;

    // Every operation fails with `error` from now on; nullopt clears the fault.
    void fail_with(std::optional<std::string> error);

private:
    std::mutex mutex_;
    bool enabled_ = false;
    std::optional<std::string> error_;
};

}  // namespace brimel::platform
