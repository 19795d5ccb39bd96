// The periodic sync: the core's sync tick asks for it (`sync-requested`, only while sync_enabled
// is "true"), and this listener answers with a push and then a pull.
#pragma once

#include <functional>

#include "handle/app_handle.hpp"

namespace brimel::outbound {

// From now on, each `sync-requested` starts one run, a push and then a pull on the task pool,
// unless the previous run is still going: that request is dropped, the next tick asks again.
// Errors are dropped, as there is no one to tell. `after_run` (tests) is called as each run ends.
void start_sync_on_request(AppHandle& app, std::function<void()> after_run = {});

}  // namespace brimel::outbound
