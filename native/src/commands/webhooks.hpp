// The page's webhook commands: list, create, delete and switch webhooks; list, count, retry and
// delete their deliveries. Each holds the DbState lock for its own statements only.
#pragma once

#include "commands/dispatcher.hpp"
#include "store/records.hpp"

namespace brimel::commands {

// The seven columns of a webhooks row in table order; an unreadable type list reads as empty.
[[nodiscard]] Result<Webhook> webhook_from_row(const Statement& row);

[[nodiscard]] Result<std::string> get_webhooks(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> create_webhook(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> delete_webhook(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> toggle_webhook(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> get_webhook_deliveries(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> get_webhook_delivery_stats(AppHandle& app, const CommandArgs& args);
// A reset delivery gets its next attempt at once, once the lock is released.
[[nodiscard]] Result<std::string> retry_webhook_delivery(AppHandle& app, const CommandArgs& args);
[[nodiscard]] Result<std::string> delete_webhook_delivery(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
