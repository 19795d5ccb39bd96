// The page's two AI commands: classify a text on demand, translate a stored clip into French.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// Both refuse the text of a secret clip with this, before anything is sent.
inline constexpr const char* kSecretClipRefusedText = "Clip secret: il n'est jamais envoye a l'IA";

// Through the provider the settings name, with Claude as the fallback when a key is stored.
void ai_classify_clip(AppHandle& app, CommandArgs args, CommandReply reply);
// Claude only; stores nothing.
void translate_clip(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
