// One statement under one hold of the DbState lock, for the commands that answer null: the
// number of rows changed is not looked at, and a poisoned lock answers the lock's own text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

[[nodiscard]] Result<std::string> execute_locked(AppHandle& app, std::string_view sql,
                                                 const std::vector<SqlValue>& params);

}  // namespace brimel::commands
