// The history file commands: the JSON document of the clip history, and its import.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// The document's text, as a JSON string.
Result<std::string> export_history_json(AppHandle& app, const CommandArgs& args);
// Reads args "jsonStr"; answers the number of clips added.
Result<std::string> import_history_json(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
