// Running work on the GTK main thread from any thread.
#pragma once

#include <functional>

namespace brimel::shell {

// Runs `work` at once when called inside the running main loop's thread; otherwise queues it to
// the main loop (never runs it on the calling thread, even while the loop is not running yet).
void invoke_on_main(std::function<void()> work);

}  // namespace brimel::shell
