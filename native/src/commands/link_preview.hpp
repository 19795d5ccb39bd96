// The page's link preview command: a url clip's page fetched and read for its preview.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Touches neither the database nor the secrets store; any number may run at once.
Result<std::string> fetch_og(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
