/*
 * Converts webhooks between the Webhook record and their stored row, and runs the statements on
 * the webhooks table. A new webhook passes through webhook_row and webhook_values into
 * KeyedWriter, while the lists come back through webhook_from_row. Reading the URL, switching and
 * removing address a row by id and skip that conversion.
 */
#include "store/webhook_store.hpp"

namespace brimel::store {

namespace {

// The values stand in the order of kWebhookColumns, so a column added there needs its value at the
// same place here.
std::vector<SqlValue> webhook_values(const WebhookRow& w) {
    return {w.id, w.name, w.url, value_or_null(w.project_id), w.content_types, w.is_active, w.created_at};
}

}  // namespace

WebhookRow webhook_row(const Webhook& webhook) {
    return WebhookRow{webhook.id,
                      webhook.name,
                      webhook.url,
                      webhook.project_id,
                      text_list_json(webhook.content_types),
                      int64_t{webhook.is_active ? 1 : 0},
                      webhook.created_at};
}

Result<Webhook> webhook_from_row(const Statement& row) {
    Webhook w;
    w.id = TRY(row.text(0));
    w.name = TRY(row.text(1));
    w.url = TRY(row.text(2));
    w.project_id = TRY(row.opt_text(3));
    // A value that is not stored as text fails the row before the parser sees it.
    w.content_types = parse_text_list(TRY(row.text(4)));
    w.is_active = TRY(row.boolean(5));
    w.created_at = TRY(row.int64(6));
    return w;
}

Result<KeyedWriter<WebhookRow>> prepare_webhook_writer(sqlite3* db, OnExisting on_existing) {
    return KeyedWriter<WebhookRow>::prepare(db, kWebhookTable, webhook_values, on_existing);
}

Status insert_webhook(sqlite3* db, const Webhook& webhook) {
    return KeyedWriter<WebhookRow>::insert_new(db, kWebhookTable, webhook_values, webhook_row(webhook));
}

Result<std::vector<Webhook>> list_webhooks(sqlite3* db) {
    return select_rows<Webhook>(db, kWebhookTable, "ORDER BY created_at ASC", webhook_from_row);
}

Result<std::vector<Webhook>> list_active_webhooks(sqlite3* db) {
    // Rows are selected by the stored number: a row holding 2 is left out, although
    // webhook_from_row would read it as on.
    return select_rows<Webhook>(db, kWebhookTable, "WHERE is_active = 1 ORDER BY rowid ASC", webhook_from_row);
}

Result<std::string> read_webhook_url(sqlite3* db, const std::string& id) {
    return query_single_value<std::string>(db, "SELECT url FROM webhooks WHERE id = ?1", {id});
}

Status set_webhook_active(sqlite3* db, const std::string& id, bool active) {
    return execute(db, "UPDATE webhooks SET is_active = ?1 WHERE id = ?2", {int64_t{active ? 1 : 0}, id});
}

Status remove_webhook(sqlite3* db, const std::string& id) {
    return execute(db, "DELETE FROM webhooks WHERE id = ?1", {id});
}

}  // namespace brimel::store
