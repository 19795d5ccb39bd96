// The page's paste command: after the page has copied a clip and hidden its window, Ctrl+V is
// sent to the application that is in front again.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

[[nodiscard]] Result<std::string> simulate_paste(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
