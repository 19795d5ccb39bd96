// The rows of webhook_deliveries: every post owed to a webhook, from queueing until it is
// delivered, given up ("dead") or deleted (by the user, with its clip, or as an old finished one).
// Plain statements on the caller's connection; the caller holds the DbState lock for the whole
// call, and every statement commits by itself.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr int32_t kMaxDeliveryAttempts = 5;

// One row without its payload, as the page lists it.
struct WebhookDelivery {
    std::string id;
    std::optional<std::string> webhook_id;
    std::optional<std::string> clip_id;
    std::string url;
    std::string status;  // "pending", "delivered" or "dead"
    int32_t attempt = 0;  // the last attempt whose outcome was stored; 0 for none
    int32_t max_attempts = kMaxDeliveryAttempts;
    std::optional<int32_t> status_code;
    std::optional<std::string> error_message;
    std::optional<int64_t> next_retry_at;
    int64_t created_at = 0;
    int64_t updated_at = 0;
};

struct DeliveryStats {
    int64_t pending = 0;
    int64_t delivered = 0;
    int64_t dead = 0;
};

// {"id", "webhookId", "clipId", "url", "status", "attempt", "maxAttempts", "statusCode",
// "errorMessage", "nextRetryAt", "createdAt", "updatedAt"}, every key always present.
OrderedJson to_json(const WebhookDelivery& d);
OrderedJson to_json(const DeliveryStats& s);

// A new pending row at attempt 0, nothing scheduled; answers its id.
Result<std::string> insert_delivery(sqlite3* db, const std::optional<std::string>& webhook_id,
                                    const std::optional<std::string>& clip_id, const std::string& url,
                                    const std::string& payload);
Result<std::optional<std::string>> load_delivery_payload(sqlite3* db, const std::string& id);
// A row that fails to read is an error here.
Result<std::optional<WebhookDelivery>> get_delivery(sqlite3* db, const std::string& id);
Result<DeliveryStats> count_deliveries_by_status(sqlite3* db);
// Both answer the number of rows changed.
Result<int64_t> mark_delivery_delivered(sqlite3* db, const std::string& id, int32_t attempt,
                                        int32_t status_code);
Result<int64_t> update_delivery_status(sqlite3* db, const std::string& id, bool dead, int32_t attempt,
                                       std::optional<int32_t> status_code,
                                       const std::string& error_message,
                                       std::optional<int64_t> next_retry_at);
// Back to pending at attempt 0, due now; a delivered row is left alone (false).
Result<bool> reset_delivery_for_retry(sqlite3* db, const std::string& id);
Result<bool> delete_delivery(sqlite3* db, const std::string& id);
// Deletes the delivered and dead rows but the `keep` newest by creation; answers how many went.
Result<int64_t> delete_finished_deliveries_beyond(sqlite3* db, int64_t keep);
// Newest first; a negative limit lists every row. Rows that fail to read are left out.
Result<std::vector<WebhookDelivery>> list_deliveries(sqlite3* db, int64_t limit);
// Pending rows past their first attempt whose retry time has come, oldest created first.
Result<std::vector<std::string>> due_delivery_ids(sqlite3* db, int64_t now, int64_t limit);
// Pending rows whose first attempt never stored an outcome and that were last written before
// `before`: left behind by an earlier run of the program (it ended before the attempt did).
Result<std::vector<std::string>> stranded_delivery_ids(sqlite3* db, int64_t before);

}  // namespace brimel::outbound
