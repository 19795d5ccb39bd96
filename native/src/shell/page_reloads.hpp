#pragma once

#include <chrono>
#include <optional>

namespace brimel::shell {

// When to load a crashed page again. A page that keeps crashing as soon as it starts (a broken GL
// driver, say) would otherwise be reloaded in a loop that never ends and takes a core; one that
// crashes after running a while is loaded again at once.
class PageReloads {
public:
    using Clock = std::chrono::steady_clock;

    // A page that ran this long before it crashed starts the count afresh.
    static constexpr std::chrono::seconds kSettled{60};
    static constexpr std::chrono::seconds kLongestWait{60};

    // How long to wait before the next load, for a crash at `now`; counts the load.
    std::chrono::seconds after_crash(Clock::time_point now);

private:
    int in_a_row_ = 0;
    std::optional<Clock::time_point> last_load_;
};

}  // namespace brimel::shell
