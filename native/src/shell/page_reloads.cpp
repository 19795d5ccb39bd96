#include "shell/page_reloads.hpp"

#include <algorithm>

namespace brimel::shell {

std::chrono::seconds PageReloads::after_crash(Clock::time_point now) {
    if (!last_load_ || now - *last_load_ >= kSettled)
        in_a_row_ = 0;
    // At once, then 1, 2, 4 … seconds, up to a minute.
    std::chrono::seconds wait{0};
    if (in_a_row_ > 0)
        wait = std::min<std::chrono::seconds>(std::chrono::seconds{1LL << std::min(in_a_row_ - 1, 6)}, kLongestWait);
    ++in_a_row_;
    last_load_ = now + wait;
    return wait;
}

}  // namespace brimel::shell
