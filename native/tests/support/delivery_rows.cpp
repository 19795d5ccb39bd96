/*
 * Puts fixture rows into webhook_deliveries and webhooks with plain SQL and reads deliveries back.
 * The two writers throw when the insert fails, which stops a test at its fixture; the two readers
 * turn a failed read into a value that the test can compare.
 */
#include "support/delivery_rows.hpp"

#include <stdexcept>

#include "util/uuid.hpp"

namespace brimel::test {

std::string add_delivery_row(sqlite3* db, DeliveryRow row) {
    // `row` is the function's own copy, so an id made here reaches the caller only through the
    // return value.
    if (row.id.empty()) row.id = new_uuid_v4();
    auto done = store::execute(
        db,
        "INSERT INTO webhook_deliveries (id, webhook_id, clip_id, url, payload, status, attempt, "
        "max_attempts, status_code, error_message, next_retry_at, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        {row.id, row.webhook_id, row.clip_id, row.url, row.payload, row.status, row.attempt, row.max_attempts,
         row.status_code, row.error_message, row.next_retry_at, row.created_at, row.updated_at});
    if (!done) throw std::runtime_error("add_delivery_row: " + done.error());
    return row.id;
}

void add_webhook_row(sqlite3* db, const std::string& id, const std::string& url, const store::SqlValue& content_types,
                     bool active, int64_t created_at) {
    // ?1 fills both id and name, so the row's name equals its id; project_id stays NULL.
    auto done = store::execute(db,
                               "INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at) "
                               "VALUES (?1, ?1, ?2, NULL, ?3, ?4, ?5)",
                               {id, url, content_types, int64_t{active ? 1 : 0}, created_at});
    if (!done) throw std::runtime_error("add_webhook_row: " + done.error());
}

std::optional<outbound::WebhookDelivery> read_delivery(sqlite3* db, const std::string& id) {
    auto row = outbound::get_delivery(db, id);
    if (!row) {
        outbound::WebhookDelivery unreadable;
        unreadable.status = "<unreadable: " + row.error() + ">";
        return unreadable;
    }
    return *row;
}

std::vector<std::string> stored_payloads(sqlite3* db) {
    // rowid breaks ties, as between rows left at the default created_at of 0. A failed query gives
    // an empty list, the same as an empty table.
    return store::query_list<std::string>(db, "SELECT payload FROM webhook_deliveries ORDER BY created_at, rowid", {},
                                          [](const store::Statement& s) { return s.text(0); })
        .value_or(std::vector<std::string>{});
}

}  // namespace brimel::test
