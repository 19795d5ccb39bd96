// The page's own update check: asks the release endpoint whether a newer version exists and
// answers UpdateInfo; it never downloads and sends no event.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

Result<std::string> check_for_update(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
