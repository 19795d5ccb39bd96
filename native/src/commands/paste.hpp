// The page's paste command: after the page has copied a clip and hidden its window, Ctrl+V is
// sent to the application that is in front again.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Waits on a timer and sends the keys from the pool for blocking work: no task thread is held.
void simulate_paste(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
