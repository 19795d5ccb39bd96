// Command bodies over projects: listing, creating, renaming, and deleting a project after its
// clips have moved into the default project "inbox", which itself cannot be deleted.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

inline constexpr const char* kCannotDeleteInboxText = "Cannot delete the Inbox project";

Result<std::string> get_projects(AppHandle& app, const CommandArgs& args);
Result<std::string> create_project(AppHandle& app, const CommandArgs& args);
Result<std::string> rename_project(AppHandle& app, const CommandArgs& args);
Result<std::string> delete_project(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
