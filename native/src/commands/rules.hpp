// The page's rule commands (the page calls rules triggers): list, create, delete and switch.
// Each holds the DbState lock for its one statement only; a new pattern must compile as the rules
// engine will compile it.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

inline constexpr const char* kInvalidRegexPrefix = "Invalid regex: ";

Result<std::string> get_rules(AppHandle& app, const CommandArgs& args);
Result<std::string> create_rule(AppHandle& app, const CommandArgs& args);
Result<std::string> delete_rule(AppHandle& app, const CommandArgs& args);
Result<std::string> toggle_rule(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
