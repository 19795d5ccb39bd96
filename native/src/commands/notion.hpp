// The page's two Notion commands: the page search behind the picker, and appending a clip to the
// chosen page. Each makes one request with the stored notion_api_key; nothing is stored or retried.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// `query` as typed; answers the found pages as NotionPage records, in the reply's order.
void notion_search_pages(AppHandle& app, CommandArgs args, CommandReply reply);

// A secret clip is refused with this after its lookup, before the key is looked at or anything sent.
inline constexpr const char* kSecretClipNotSentToNotionText = "Clip secret: il n'est jamais envoye a Notion";

// The clip `clipId` as one block at the end of page `pageId`; answers null for a 2xx reply.
void notion_append_clip(AppHandle& app, CommandArgs args, CommandReply reply);

}  // namespace brimel::commands
