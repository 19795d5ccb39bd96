// The page's Discord command: one clip sent as one message to a Discord webhook.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// A secret clip is refused with this after its lookup, before any URL is chosen or anything sent.
inline constexpr const char* kSecretClipNotSentToDiscordText = "Clip secret: il n'est jamais envoye a Discord";

// To `webhookUrl` when given and not empty, else to the stored discord_webhook_url; answers null
// for a 2xx reply. Nothing is retried or stored.
void discord_send_clip(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
