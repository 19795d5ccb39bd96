// The quick-paste shortcut's commands (its accelerator lives in the per-user configuration file)
// and the start-at-log-on commands, plus the registration of the saved shortcut at start.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// The setup step's registration: the file's accelerator, nothing unregistered first. A refusal
// writes "[shortcut] Failed to register {accelerator}: {error}" and start-up goes on.
void register_global_shortcut_at_start(AppHandle& app);

Result<std::string> get_global_shortcut(AppHandle& app, const CommandArgs& args);
// Unregisters all, registers the new accelerator, then saves it; nothing is undone on a failure.
Result<std::string> set_global_shortcut(AppHandle& app, const CommandArgs& args);
// A failing service answers false.
Result<std::string> get_autostart(AppHandle& app, const CommandArgs& args);
Result<std::string> set_autostart(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
