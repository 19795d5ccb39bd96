// Managed state: a value behind its own mutex. A holder that leaves by an exception poisons the
// lock; later takers are told so (and each caller decides what it answers), while the value itself
// stays usable.
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "util/result.hpp"

namespace brimel {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";
// What the settings, vault and snippet commands answer for a poisoned database lock.
inline constexpr const char* kDbLockPoisonedText = "DB lock poisoned";

template <class T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& o) noexcept : owner_(o.owner_), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {
            o.owner_ = nullptr;
        }
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded* owner)
            : owner_(owner), lock_(owner->mutex_, std::try_to_lock), exceptions_(std::uncaught_exceptions()) {
            if (lock_.owns_lock()) return;
            ++owner->waiting_;
            lock_.lock();
            --owner->waiting_;
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    // The guard, or kPoisonedLockText when an earlier holder failed while holding the lock.
    Result<Guard> lock() {
        Guard g(this);
        if (poisoned_) return fail(kPoisonedLockText);
        return g;
    }
    // For callers that carry on with the value after a failed holder.
    Guard lock_even_if_poisoned() { return Guard(this); }

    bool is_poisoned() const { return poisoned_; }
    // Whether another thread is blocked on the lock: a long holder that works in steps lets it in.
    bool has_waiters() const { return waiting_.load() > 0; }
    void mark_poisoned() { poisoned_ = true; }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    std::atomic<int> waiting_{0};
    T value_;
};

// The one SQLite connection; closed only when the process's state is torn down (tests).
class Connection {
public:
    explicit Connection(sqlite3* db = nullptr) : db_(db) {}
    Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            close();
            db_ = o.db_;
            o.db_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    sqlite3* get() const { return db_; }
    operator sqlite3*() const { return db_; }

private:
    void close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db_;
};

using DbState = Guarded<Connection>;
using DbGuard = DbState::Guard;

class VaultLockTimer;  // commands/vault.cpp

// The master-password vault's key while unlocked; empty while locked.
struct VaultKey {
    std::optional<std::array<uint8_t, 32>> key;
    int64_t last_used_ms = 0;  // the last use of the key, for the lock at the next command
    // The inactivity lock's timer: when it falls due (none: never) and its pending wait, which only
    // its own handlers own, so that it can never outlive the run time it waits on.
    std::optional<std::chrono::steady_clock::time_point> lock_due;
    std::weak_ptr<VaultLockTimer> lock_timer;
    std::chrono::nanoseconds timer_minute = std::chrono::minutes(1);  // shortened by tests
};
using VaultState = Guarded<VaultKey>;

}  // namespace brimel
