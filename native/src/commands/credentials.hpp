// Credentials: named logins whose password and URL are sealed under the vault key. Saving and
// revealing need the vault unlocked; listing and deleting do not, and nothing ever reveals a URL.
#pragma once

#include "commands/dispatcher.hpp"
#include "handle/app_handle.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

// One row of the list statements (id, label, username, encrypted_url, project_id); url stays absent.
Result<store::Credential> credential_from_row(const store::Statement& row);

Result<std::string> vault_save_credential(AppHandle& app, const CommandArgs& args);
Result<std::string> vault_get_credentials(AppHandle& app, const CommandArgs& args);
Result<std::string> vault_get_password(AppHandle& app, const CommandArgs& args);
Result<std::string> vault_delete_credential(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
