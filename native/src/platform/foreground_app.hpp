// The application in front as the platform knows it: the process that owns the active window and
// the path of that process's program file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brimel::platform {

class ForegroundApp {
public:
    virtual ~ForegroundApp() = default;
    // None when no window is in front or its process id is unknown (0).
    virtual std::optional<uint32_t> foreground_process_id() = 0;
    // The full path of the process's program file; none when the process cannot be opened or
    // queried (ended, protected).
    virtual std::optional<std::string> process_image_path(uint32_t pid) = 0;
};

// The headless program: never any window in front.
class NoForegroundApp : public ForegroundApp {
public:
    std::optional<uint32_t> foreground_process_id() override { return std::nullopt; }
    std::optional<std::string> process_image_path(uint32_t) override { return std::nullopt; }
};

}  // namespace brimel::platform
