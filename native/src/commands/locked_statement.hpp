// One statement under one hold of the DbState lock, for the commands that answer null: the
// number of rows changed is not looked at, and a poisoned lock answers the lock's own text.
#pragma once

#include <functional>
#include <string>

#include "core/app_handle.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

Result<std::string> run_locked(AppHandle& app, const std::function<Status(sqlite3*)>& statement);

}  // namespace brimel::commands
