// Program start-up: open the database, build the managed state and the application configuration,
// start the desktop shell, run the setup step, and keep the main loop until "Quitter".
#pragma once

namespace brimel {

// Answers the process's exit code.
int run();

}  // namespace brimel
