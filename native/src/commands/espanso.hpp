// The page's import of a text-expander match file: its static matches become snippets.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Where the snippets go when the page names no folder (or a blank one).
inline constexpr const char* kEspansoDefaultFolder = "Espanso";
inline constexpr const char* kEspansoDbLockPoisonedText = "Database lock poisoned";

void import_espanso_yaml(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
