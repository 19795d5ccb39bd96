// The page's settings commands: plain settings live in the settings table, the six sensitive
// ones only in the secrets store, and a sensitive value never travels back to the page.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Answered in place of a stored sensitive value; set_setting takes it back as "keep what is stored".
inline constexpr const char* kConfiguredMarker = "***configured***";

[[nodiscard]] Result<std::string> get_setting(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> set_setting(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> get_api_key_status(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> rotate_extension_secret(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
