// Command bodies over snippets (vault items): plain texts with folders and unique shortcuts,
// listed, created, edited and deleted; the revision the page keeps its lists by; the shortcut
// lookup; and the snippet-pasted notice.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

inline constexpr const char* kDefaultFolder = "General";
inline constexpr const char* kPastedNoticePrefix = "Snippet colle : ";

Result<std::string> get_vault_items(AppHandle& app, const CommandArgs& args);
Result<std::string> get_vault_revision(AppHandle& app, const CommandArgs& args);
Result<std::string> get_vault_folders(AppHandle& app, const CommandArgs& args);
Result<std::string> create_vault_item(AppHandle& app, const CommandArgs& args);
Result<std::string> update_vault_item(AppHandle& app, const CommandArgs& args);
Result<std::string> delete_vault_item(AppHandle& app, const CommandArgs& args);
Result<std::string> get_vault_item_by_shortcut(AppHandle& app, const CommandArgs& args);
Result<std::string> notify_snippet_pasted(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
