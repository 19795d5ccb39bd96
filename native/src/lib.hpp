// Program start-up: open the database, build the managed state, start the run time, and keep
// the core running until the process is told to stop.
#pragma once

namespace brimel {

inline constexpr const char* kAppVersion = "1.5.1";

// Answers the process's exit code.
int run();

}  // namespace brimel
