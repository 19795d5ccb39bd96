// The page's import of a text-expander match file: its static matches become snippets.
#pragma once

#include <chrono>

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Where the snippets go when the page names no folder (or a blank one).
inline constexpr const char* kEspansoDefaultFolder = "Espanso";
inline constexpr const char* kEspansoDbLockPoisonedText = "Database lock poisoned";
// The lock is not fair: without a pause, a waiter woken by one batch's release finds the next
// batch holding it already, and may wait for many batches.
inline constexpr std::chrono::microseconds kEspansoPauseBetweenBatches{1000};

void import_espanso_yaml(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
