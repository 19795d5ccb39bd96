// The master-password vault's key while unlocked, beside the vault's items: kept in memory only,
// behind its own lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "util/guarded.hpp"

namespace brimel::store {

// The inactivity lock's pending wait; the vault's commands supply it.
class VaultLockWait {
public:
    virtual ~VaultLockWait() = default;
    virtual void wait_until(std::chrono::steady_clock::time_point due) = 0;
};

// Empty while locked.
struct VaultKey {
    std::optional<std::array<uint8_t, 32>> key;
    int64_t last_used_ms = 0;  // the last use of the key, for the lock at the next command
    // The inactivity lock's timer: when it falls due (none: never) and its pending wait, which only
    // its own handlers own, so that it can never outlive the run time it waits on.
    std::optional<std::chrono::steady_clock::time_point> lock_due;
    std::weak_ptr<VaultLockWait> lock_timer;
    std::chrono::nanoseconds timer_minute = std::chrono::minutes(1);  // shortened by tests
};
using VaultState = Guarded<VaultKey>;

}  // namespace brimel::store
