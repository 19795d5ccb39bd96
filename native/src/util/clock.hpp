// Wall-clock time as the program stores it: milliseconds since the Unix epoch (UTC). Tests may
// pin it, so that expiry and statistics can be checked at a known instant.
#pragma once

#include <cstdint>
#include <optional>

namespace brimel {

int64_t now_ms();

// now + minutes * 60,000, saturating at the int64 range instead of overflowing.
int64_t add_minutes_saturating(int64_t base_ms, int64_t minutes);

// While set, now_ms() answers this value (tests only).
void set_fixed_now_ms(std::optional<int64_t> value);

class ScopedFixedClock {
public:
    explicit ScopedFixedClock(int64_t value) { set_fixed_now_ms(value); }
    ~ScopedFixedClock() { set_fixed_now_ms(std::nullopt); }
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

}  // namespace brimel
