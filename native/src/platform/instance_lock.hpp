// One running program per data folder: an exclusive lock (flock) on a file beside the database,
// taken before the database opens. The system drops it with the process that held it, so a
// killed program leaves nothing behind that stops the next start.
#pragma once

#include <filesystem>
#include <string>

#include "util/file_io.hpp"
#include "util/result.hpp"

namespace brimel::platform {

inline constexpr const char* kInstanceLockFileName = "brimel.lock";

struct LockRefusal {
    bool held_elsewhere = false;  // another open of the file holds it; else `text` says what failed
    std::string text;
};

class InstanceLock {
public:
    // Creates the file (0600) when absent and locks it without waiting. The descriptor is closed
    // on exec, so that the programs this one starts never keep the lock after it ends.
    static Result<InstanceLock, LockRefusal> take(const std::filesystem::path& file);

private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace brimel::platform
