// The page's settings commands: plain settings live in the settings table, the six sensitive
// ones only in the secrets store, and a sensitive value never travels back to the page.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Answered in place of a stored sensitive value; set_setting takes it back as "keep what is stored".
inline constexpr const char* kConfiguredMarker = "***configured***";

// Sensitive keys are answered from the secrets lane, so that no task thread waits for a save.
void get_setting(AppHandle& app, CommandArgs args, CommandReply reply);
void set_setting(AppHandle& app, CommandArgs args, CommandReply reply);
void get_api_key_status(AppHandle& app, CommandArgs args, CommandReply reply);
void rotate_extension_secret(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
