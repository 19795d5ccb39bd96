// The database lock for one command, and one statement under one hold of it for the commands that
// answer null (the number of rows changed is not looked at). After a failed earlier holder each
// area answers its own words: the lock's own text, or the settings commands' kDbLockPoisonedText.
#pragma once

#include <functional>
#include <string>

#include "handle/app_handle.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

Result<store::DbGuard> lock_db(AppHandle& app, const char* when_poisoned);

Result<std::string> run_locked(AppHandle& app, const char* when_poisoned,
                               const std::function<Status(sqlite3*)>& statement);

}  // namespace brimel::commands
