// The start-up update check: once, a while after start, unless BRIMEL_DISABLE_UPDATER is "1";
// a newer release is announced with `update-available` and then installed at once, which ends the
// program. Failures are announced with `update-check-failed` or `update-failed`.
#pragma once

#include <functional>

#include "handle/app_handle.hpp"

namespace brimel::updater {

// Returns at once. The wait (the settings' delay) runs on a timer of the task pool, the network
// work on the pool for blocking work. `on_done` (tests) runs when the task has ended, whichever
// way, also after an install has asked the program to quit; not when the run time stops first.
void update_check_task(AppHandle& app, std::function<void()> on_done = {});

}  // namespace brimel::updater
