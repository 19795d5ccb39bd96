/*
 * Answers the system's time or a pinned value, held in two atomics that all threads share, and
 * adds minutes without overflow.
 */
#include "util/clock.hpp"

#include <atomic>
#include <chrono>
#include <limits>

namespace brimel {

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<int64_t> g_fixed_value{0};
}  // namespace

int64_t now_ms() {
    if (g_fixed.load()) return g_fixed_value.load();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t add_minutes_saturating(int64_t base_ms, int64_t minutes) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t delta;
    if (__builtin_mul_overflow(minutes, int64_t{60000}, &delta)) return minutes > 0 ? kMax : kMin;
    int64_t sum;
    // With base_ms 1,000 below the maximum and one minute, delta is 60,000, the sum overflows and
    // the maximum is returned.
    if (__builtin_add_overflow(base_ms, delta, &sum)) return delta > 0 ? kMax : kMin;
    return sum;
}

void set_fixed_now_ms(std::optional<int64_t> value) {
    // Stored before the flag, so a reader that sees the flag newly set finds this value.
    if (value) g_fixed_value.store(*value);
    g_fixed.store(value.has_value());
}

}  // namespace brimel
