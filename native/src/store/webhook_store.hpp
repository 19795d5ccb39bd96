// The webhooks table: its columns, its row reader and every statement on it. It lies below
// everything that uses it (the page's commands, the rules engine, the outbound deliveries and the
// bundle); the deliveries themselves are outbound's, in delivery_store. Plain statements on the
// caller's connection; the caller holds the DbState lock for the whole call.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/keyed_table.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// A webhooks row as written: the record's fields, the content types as their stored JSON array
// text and the switch as the number stored (imports store new webhooks off; only 1 receives
// clips, while the page shows any other number but 0 as on).
struct WebhookRow {
    std::string id;
    std::string name;
    std::string url;
    std::optional<std::string> project_id;
    std::string content_types = "[]";
    int64_t is_active = 1;
    int64_t created_at = 0;
};

// The record's row, its content types written as compact JSON, switched on as 1 or off as 0.
WebhookRow webhook_row(const Webhook& webhook);

inline constexpr std::string_view kWebhookColumns[] = {"id",            "name",      "url",       "project_id",
                                                       "content_types", "is_active", "created_at"};
// Where it posts and what it receives.
inline constexpr std::string_view kWebhookBehaviourColumns[] = {"url", "project_id", "content_types"};
inline constexpr KeyedTable kWebhookTable{"webhooks", kWebhookColumns, "is_active", kWebhookBehaviourColumns};

// The columns of kWebhookColumns in order; a content-type text that is no JSON array of texts
// reads as an empty list, a NULL one fails the row.
Result<Webhook> webhook_from_row(const Statement& row);

Result<KeyedWriter<WebhookRow>> prepare_webhook_writer(sqlite3* db, OnExisting on_existing);
// A single new webhook; an id already stored fails.
Status insert_webhook(sqlite3* db, const Webhook& webhook);

// Oldest first; rows that fail to read are left out.
Result<std::vector<Webhook>> list_webhooks(sqlite3* db);
// The webhooks whose switch is exactly 1, in the order they were stored; rows that fail to read
// are left out.
Result<std::vector<Webhook>> list_active_webhooks(sqlite3* db);
// The URL of one webhook, whatever its other columns hold; kNoRowsText when there is none.
Result<std::string> read_webhook_url(sqlite3* db, const std::string& id);

// An id that names no webhook changes nothing and is no error.
Status set_webhook_active(sqlite3* db, const std::string& id, bool active);
// Its deliveries stay, without the webhook (ON DELETE SET NULL).
Status remove_webhook(sqlite3* db, const std::string& id);

}  // namespace brimel::store
