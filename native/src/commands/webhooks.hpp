// The page's webhook commands: list, create, delete and switch webhooks; list, count, retry and
// delete their deliveries. Each holds the DbState lock for its own statements only.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

Result<std::string> get_webhooks(AppHandle& app, const CommandArgs& args);
Result<std::string> create_webhook(AppHandle& app, const CommandArgs& args);
Result<std::string> delete_webhook(AppHandle& app, const CommandArgs& args);
Result<std::string> toggle_webhook(AppHandle& app, const CommandArgs& args);
Result<std::string> get_webhook_deliveries(AppHandle& app, const CommandArgs& args);
Result<std::string> get_webhook_delivery_stats(AppHandle& app, const CommandArgs& args);
// A reset delivery gets its next attempt at once, once the lock is released.
Result<std::string> retry_webhook_delivery(AppHandle& app, const CommandArgs& args);
Result<std::string> delete_webhook_delivery(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
