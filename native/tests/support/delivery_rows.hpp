// Rows of webhook_deliveries and webhooks written and read straight in the database, for tests of
// the delivery queue that need a row in a given state.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outbound/delivery_store.hpp"
#include "store/sqlite.hpp"

namespace brimel::test {

struct DeliveryRow {
    std::string id;
    store::SqlValue webhook_id = nullptr;
    store::SqlValue clip_id = std::string("clip-1");
    std::string url = "http://127.0.0.1:9/";
    std::string payload = R"({"clip_id":"clip-1"})";
    store::SqlValue status = std::string("pending");
    store::SqlValue attempt = int64_t{1};
    store::SqlValue max_attempts = int64_t{5};
    store::SqlValue status_code = nullptr;
    store::SqlValue error_message = nullptr;
    store::SqlValue next_retry_at = nullptr;
    int64_t created_at = 0;
    int64_t updated_at = 0;
};

// Inserts the row as given (an empty id gets a fresh one) and answers its id.
std::string add_delivery_row(sqlite3* db, DeliveryRow row);

// A webhooks row; `content_types` may be NULL or any text.
void add_webhook_row(sqlite3* db, const std::string& id, const std::string& url, const store::SqlValue& content_types,
                     bool active = true, int64_t created_at = 0);

// The row by id (a failed read ends the test with a marker status "<unreadable>").
std::optional<outbound::WebhookDelivery> read_delivery(sqlite3* db, const std::string& id);

// Every payload stored, oldest first.
std::vector<std::string> stored_payloads(sqlite3* db);

}  // namespace brimel::test
