/*
 * Reads and writes the webhook_deliveries table, with values bound as parameters rather than
 * pasted into the SQL. An insert makes a pending row at attempt 0. The outcome of an attempt is
 * then stored by mark_delivery_delivered or update_delivery_status, and reset_delivery_for_retry
 * takes a row back to the start. Two queries find pending work: one goes by retry time for rows
 * past attempt 0, the other by last write for rows still at 0. Database failures pass up through
 * TRY as a failed Result, while an id that has no row is an ordinary answer: 0, false or an empty
 * optional.
 */
#include "outbound/delivery_store.hpp"

#include <algorithm>

#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::outbound {

namespace {

// delivery_from_row reads these by position, so a column added or moved here must be moved there
// too. The payload is left out so that listing rows does not load every body.
constexpr const char* kDeliveryColumns =
    "id, webhook_id, clip_id, url, status, attempt, max_attempts, status_code, error_message, next_retry_at, "
    "created_at, updated_at";

Result<WebhookDelivery> delivery_from_row(const store::Statement& row) {
    WebhookDelivery d;
    d.id = TRY(row.text(0));
    d.webhook_id = TRY(row.opt_text(1));
    d.clip_id = TRY(row.opt_text(2));
    d.url = TRY(row.text(3));
    d.status = TRY(row.text(4));
    d.attempt = TRY(row.int32(5));
    d.max_attempts = TRY(row.int32(6));
    d.status_code = TRY(row.opt_int32(7));
    d.error_message = TRY(row.opt_text(8));
    d.next_retry_at = TRY(row.opt_int64(9));
    d.created_at = TRY(row.int64(10));
    d.updated_at = TRY(row.int64(11));
    return d;
}

Result<std::vector<std::string>> id_list(sqlite3* db, std::string_view sql,
                                         const std::vector<store::SqlValue>& params) {
    return store::query_list<std::string>(db, sql, params, [](const store::Statement& row) { return row.text(0); });
}

// SQLite counts a row that an UPDATE matched even when its values stay the same, so 0 means that
// no row met the WHERE clause.
Result<int64_t> changed_rows(sqlite3* db, std::string_view sql, const std::vector<store::SqlValue>& params) {
    auto stmt = TRY(store::Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    TRY(stmt.run());
    return stmt.changes();
}

}  // namespace

OrderedJson to_json(const WebhookDelivery& d) {
    OrderedJson j = OrderedJson::object();
    j["id"] = d.id;
    j["webhookId"] = json_or_null<OrderedJson>(d.webhook_id);
    j["clipId"] = json_or_null<OrderedJson>(d.clip_id);
    j["url"] = d.url;
    j["status"] = d.status;
    j["attempt"] = d.attempt;
    j["maxAttempts"] = d.max_attempts;
    j["statusCode"] = json_or_null<OrderedJson>(d.status_code);
    j["errorMessage"] = json_or_null<OrderedJson>(d.error_message);
    j["nextRetryAt"] = json_or_null<OrderedJson>(d.next_retry_at);
    j["createdAt"] = d.created_at;
    j["updatedAt"] = d.updated_at;
    return j;
}

OrderedJson to_json(const DeliveryStats& s) {
    OrderedJson j = OrderedJson::object();
    j["pending"] = s.pending;
    j["delivered"] = s.delivered;
    j["dead"] = s.dead;
    return j;
}

Result<std::string> insert_delivery(sqlite3* db, const std::optional<std::string>& webhook_id,
                                    const std::optional<std::string>& clip_id, const std::string& url,
                                    const std::string& payload) {
    // Made here rather than by the database, so the id can be answered without reading the new row
    // back.
    std::string id = new_uuid_v4();
    // ?7 fills both times, so created_at and updated_at start out equal. The attempt limit is
    // stored with the row, so a later change of the constant leaves existing rows as they are.
    TRY(store::execute(
        db,
        "INSERT INTO webhook_deliveries "
        "(id, webhook_id, clip_id, url, payload, status, attempt, max_attempts, next_retry_at, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'pending', 0, ?6, NULL, ?7, ?7)",
        {id, store::value_or_null(webhook_id), store::value_or_null(clip_id), url, payload,
         int64_t{kMaxDeliveryAttempts}, now_ms()}));
    return id;
}

Result<std::optional<std::string>> load_delivery_payload(sqlite3* db, const std::string& id) {
    auto rows = TRY(store::query_list<std::string>(db, "SELECT payload FROM webhook_deliveries WHERE id = ?1", {id},
                                                   [](const store::Statement& row) { return row.text(0); }));
    if (rows.empty()) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(rows.front()));
}

Result<std::optional<WebhookDelivery>> get_delivery(sqlite3* db, const std::string& id) {
    // Steps the statement by hand instead of using query_list as list_deliveries does, so that a
    // row that cannot be read reaches the caller as an error and is not mistaken for a missing
    // one.
    auto stmt = TRY(store::Statement::prepare(
        db, std::string("SELECT ") + kDeliveryColumns + " FROM webhook_deliveries WHERE id = ?1"));
    TRY(stmt.bind_all({id}));
    if (!TRY(stmt.step())) return std::optional<WebhookDelivery>{};
    return std::optional<WebhookDelivery>(TRY(delivery_from_row(stmt)));
}

Result<DeliveryStats> count_deliveries_by_status(sqlite3* db) {
    // Each status is counted by its own statement, so the three numbers describe the same moment
    // only while no write comes between them.
    auto count = [db](const char* status) {
        return store::query_single_value<int64_t>(db, "SELECT COUNT(*) FROM webhook_deliveries WHERE status = ?1",
                                                  {status});
    };
    DeliveryStats stats;
    stats.pending = TRY(count("pending"));
    stats.delivered = TRY(count("delivered"));
    stats.dead = TRY(count("dead"));
    return stats;
}

Result<int64_t> mark_delivery_delivered(sqlite3* db, const std::string& id, int32_t attempt, int32_t status_code) {
    // Clears the error and retry time that an earlier failed attempt may have left. Only the id is
    // tested, so the row is overwritten whatever its status; 0 means it is no longer there.
    return changed_rows(db,
                        "UPDATE webhook_deliveries SET status = 'delivered', attempt = ?1, status_code = ?2, "
                        "error_message = NULL, next_retry_at = NULL, updated_at = ?3 WHERE id = ?4",
                        {int64_t{attempt}, int64_t{status_code}, now_ms(), id});
}

Result<int64_t> update_delivery_status(sqlite3* db, const std::string& id, bool dead, int32_t attempt,
                                       std::optional<int32_t> status_code, const std::string& error_message,
                                       std::optional<int64_t> next_retry_at) {
    // The attempt number is stored as given, not added to. A pending row with attempt 2 and
    // next_retry_at 5000 is answered by due_delivery_ids once now reaches 5000. Without a retry
    // time neither pending query would find it, since an attempt above 0 also rules out
    // stranded_delivery_ids.
    return changed_rows(db,
                        "UPDATE webhook_deliveries SET status = ?1, attempt = ?2, status_code = ?3, error_message = ?4, "
                        "next_retry_at = ?5, updated_at = ?6 WHERE id = ?7",
                        {std::string(dead ? "dead" : "pending"), int64_t{attempt}, store::value_or_null(status_code),
                         error_message, store::value_or_null(next_retry_at), now_ms(), id});
}

Result<bool> reset_delivery_for_retry(sqlite3* db, const std::string& id) {
    // Attempt 0 keeps the row out of due_delivery_ids despite its retry time, and the fresh
    // updated_at keeps it out of stranded_delivery_ids until the cut-off passes this moment.
    return TRY(changed_rows(db,
                            "UPDATE webhook_deliveries SET status = 'pending', attempt = 0, status_code = NULL, "
                            "error_message = NULL, next_retry_at = ?1, updated_at = ?1 "
                            "WHERE id = ?2 AND status IN ('dead', 'pending')",
                            {now_ms(), id})) > 0;
}

Result<bool> delete_delivery(sqlite3* db, const std::string& id) {
    return TRY(changed_rows(db, "DELETE FROM webhook_deliveries WHERE id = ?1", {id})) > 0;
}

Result<int64_t> delete_finished_deliveries_beyond(sqlite3* db, int64_t keep) {
    // With keep 2 and finished rows created at 10, 20 and 30, the subquery picks 30 and 20, and
    // the row from 10 goes. rowid settles equal times, and pending rows neither count nor go. A
    // negative LIMIT means no limit in SQLite and would keep everything, so it is raised to 0,
    // which deletes every finished row.
    return changed_rows(db,
                        "DELETE FROM webhook_deliveries WHERE status IN ('delivered', 'dead') AND rowid NOT IN "
                        "(SELECT rowid FROM webhook_deliveries WHERE status IN ('delivered', 'dead') "
                        "ORDER BY created_at DESC, rowid DESC LIMIT ?1)",
                        {std::max<int64_t>(keep, 0)});
}

Result<std::vector<WebhookDelivery>> list_deliveries(sqlite3* db, int64_t limit) {
    return store::query_list<WebhookDelivery>(
        db, std::string("SELECT ") + kDeliveryColumns + " FROM webhook_deliveries ORDER BY created_at DESC LIMIT ?1",
        {limit}, delivery_from_row);
}

Result<std::vector<std::string>> due_delivery_ids(sqlite3* db, int64_t now, int64_t limit) {
    // A retry time equal to now counts as due. Reading does not claim a row: the same id is
    // answered again until its outcome is stored or its retry time moves.
    return id_list(db,
                   "SELECT id FROM webhook_deliveries WHERE status = 'pending' AND attempt > 0 AND next_retry_at IS NOT "
                   "NULL AND next_retry_at <= ?1 ORDER BY created_at ASC LIMIT ?2",
                   {now, limit});
}

Result<std::vector<std::string>> stranded_delivery_ids(sqlite3* db, int64_t before) {
    // The comparison is strict, so a row written exactly at `before` is not answered. Insert and
    // reset both set updated_at, which keeps rows queued since then out of the result.
    return id_list(db,
                   "SELECT id FROM webhook_deliveries WHERE status = 'pending' AND attempt = 0 AND updated_at < ?1 "
                   "ORDER BY created_at ASC",
                   {before});
}

}  // namespace brimel::outbound
