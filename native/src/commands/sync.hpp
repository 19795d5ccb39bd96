// The page's sync commands: the Push and Pull buttons and the key's Generate button.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Each answers the number of clips the hosted table accepted, or stored here.
void sync_push(AppHandle& app, CommandArgs args, CommandReply reply);
void sync_pull(AppHandle& app, CommandArgs args, CommandReply reply);
// A new sync key in place of the old one; answers its Base64 text.
void sync_generate_key(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
