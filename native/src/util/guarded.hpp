// Managed state: a value behind its own mutex. A holder that leaves by an exception poisons the
// lock; later takers are told so (and each caller decides what it answers), while the value itself
// stays usable.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "util/result.hpp"

namespace brimel {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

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
        Guard(Guarded* owner, std::unique_lock<std::mutex> taken)
            : owner_(owner), lock_(std::move(taken)), exceptions_(std::uncaught_exceptions()) {}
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
    // The guard when the lock is free now and no earlier holder failed inside; none, without
    // waiting, otherwise.
    std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> taken(mutex_, std::try_to_lock);
        if (!taken.owns_lock() || poisoned_) return std::nullopt;
        return Guard(this, std::move(taken));
    }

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

}  // namespace brimel
