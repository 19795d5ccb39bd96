#include <gtest/gtest.h>

#include <vector>

#include "shell/page_reloads.hpp"

namespace brimel::shell {
namespace {

using namespace std::chrono_literals;

// Crashes of a page that dies as soon as it is loaded: each comes right when its load was due.
TEST(PageReloads, APageThatKeepsCrashingIsLoadedLessAndLessOften) {
    PageReloads reloads;
    auto now = PageReloads::Clock::time_point{} + 1000s;
    std::vector<long> waits;
    for (int i = 0; i < 10; ++i) {
        auto wait = reloads.after_crash(now);
        waits.push_back(wait.count());
        now += wait + 200ms;
    }
    EXPECT_EQ(waits, (std::vector<long>{0, 1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

TEST(PageReloads, APageThatRanAWhileIsLoadedAgainAtOnce) {
    PageReloads reloads;
    auto now = PageReloads::Clock::time_point{} + 1000s;
    EXPECT_EQ(reloads.after_crash(now), 0s);
    EXPECT_EQ(reloads.after_crash(now + 1s), 1s);
    EXPECT_EQ(reloads.after_crash(now + 3s), 2s);
    // The third load came at now + 5 s; the page then ran for a minute.
    EXPECT_EQ(reloads.after_crash(now + 5s + PageReloads::kSettled), 0s);
    EXPECT_EQ(reloads.after_crash(now + 5s + PageReloads::kSettled + 1s), 1s);
}

}  // namespace
}  // namespace brimel::shell
