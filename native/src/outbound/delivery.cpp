#include "outbound/delivery.hpp"

#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "outbound/delivery_store.hpp"
#include "outbound/http_status.hpp"
#include "outbound/webhook_filter.hpp"
#include "outbound/webhook_payload.hpp"
#include "runtime/periodic_loop.hpp"
#include "store/webhook_store.hpp"
#include "util/clock.hpp"

namespace brimel::outbound {

namespace {

struct Attempt {
    int32_t number = 0;
    std::string url;
    std::string payload;
};

// What the attempt is to post, or none when the row is not pending or cannot be read.
std::optional<Attempt> prepare_attempt(AppHandle& app, const std::string& id) {
    auto db = app.db().lock();
    if (!db) return std::nullopt;
    auto row = get_delivery((*db)->get(), id);
    if (!row || !*row || (*row)->status != "pending") return std::nullopt;
    auto payload = load_delivery_payload((*db)->get(), id);
    if (!payload || !*payload) return std::nullopt;
    const int32_t stored = (*row)->attempt;
    return Attempt{stored < std::numeric_limits<int32_t>::max() ? stored + 1 : stored, std::move((*row)->url),
                   std::move(**payload)};
}

// Stores the outcome and answers the new status; none when the lock is unusable.
std::optional<std::string> store_outcome(AppHandle& app, const std::string& id, const Attempt& attempt,
                                         const Result<HttpResponse>& reply, int64_t now) {
    auto db = app.db().lock();
    if (!db) return std::nullopt;
    sqlite3* conn = (*db)->get();
    // A failed update is not reported: the row still tells the last outcome that was stored.
    if (reply && reply->status >= 200 && reply->status <= 299) {
        (void)mark_delivery_delivered(conn, id, attempt.number, static_cast<int32_t>(reply->status));
        return "delivered";
    }
    std::optional<int32_t> code;
    std::string message;
    if (reply) {
        code = static_cast<int32_t>(reply->status);
        message = "HTTP " + std::to_string(reply->status) + unfollowed_redirect_note(*reply);
    } else {
        message = reply.error();
    }
    const auto retry_at = next_retry_at(attempt.number, now);
    (void)update_delivery_status(conn, id, !retry_at, attempt.number, code, message, retry_at);
    return retry_at ? "pending" : "dead";
}

std::vector<store::Webhook> active_webhooks(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return {};
    return store::list_active_webhooks((*db)->get()).value_or(std::vector<store::Webhook>{});
}

}  // namespace

std::optional<int64_t> next_retry_at(int32_t attempt, int64_t now) {
    if (attempt >= kMaxDeliveryAttempts) return std::nullopt;
    const size_t index = attempt >= 1 && attempt <= 4 ? static_cast<size_t>(attempt - 1) : 4;
    return now + kRetryBackoffSecs[index] * 1000;
}

HttpRequest delivery_request(const std::string& url, const std::string& payload, std::stop_token stop) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = url;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = payload;
    request.timeout = kDeliveryTimeout;
    request.max_body_bytes = kDeliveryReplyCap;
    request.stop = std::move(stop);
    return request;
}

void queue_webhook_delivery(AppHandle& app, const std::optional<std::string>& webhook_id,
                            const std::optional<std::string>& clip_id, const std::string& url,
                            const OrderedJson& payload) {
    const std::string body = to_json_text(payload);
    std::string id;
    {
        auto db = app.db().lock();
        if (!db) return;
        auto inserted = insert_delivery((*db)->get(), webhook_id, clip_id, url, body);
        if (!inserted) {
            std::fprintf(stderr, "[outbound] insert delivery failed: %s\n", inserted.error().c_str());
            return;
        }
        id = std::move(*inserted);
    }
    webhook_delivery_task(app, id);
}

void deliver_webhook(AppHandle& app, const std::string& id) {
    const auto attempt = prepare_attempt(app, id);
    if (!attempt) return;
    // No lock is held while the request is on the network.
    const auto stop = app.runtime().stop_token();
    const auto reply = send_http_request(delivery_request(attempt->url, attempt->payload, stop));
    // Cut short by the program's end, the attempt is not counted: the next start tries again.
    if (!reply && stop.stop_requested()) return;
    const auto status = store_outcome(app, id, *attempt, reply, now_ms());
    if (!status) return;
    OrderedJson event = OrderedJson::object();
    event["id"] = id;
    event["status"] = *status;
    app.emit("webhook-delivery-updated", to_json_text(event));
}

void webhook_delivery_task(AppHandle& app, const std::string& id) {
    app.runtime().spawn_outbound([&app, id] { deliver_webhook(app, id); });
}

void run_retry_pass(AppHandle& app, std::optional<int64_t> stranded_before) {
    std::vector<std::string> ids;
    {
        auto db = app.db().lock();
        if (!db) return;
        if (auto trimmed = delete_finished_deliveries_beyond((*db)->get(), kKeptFinishedDeliveries); !trimmed)
            std::fprintf(stderr, "[outbound] trimming the delivery journal failed: %s\n", trimmed.error().c_str());
        if (stranded_before)
            ids = stranded_delivery_ids((*db)->get(), *stranded_before).value_or(std::vector<std::string>{});
        auto due = due_delivery_ids((*db)->get(), now_ms(), kRetryBatchLimit).value_or(std::vector<std::string>{});
        ids.insert(ids.end(), std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()));
    }
    const auto stop = app.runtime().stop_token();
    // Each attempt reads its row again: one delivered, reset or deleted meanwhile is taken as it stands.
    for (const auto& id : ids) {
        if (stop.stop_requested()) return;
        deliver_webhook(app, id);
    }
}

void delivery_retry_loop(AppHandle& app, std::chrono::milliseconds period) {
    // Rows written before now whose first attempt never ran can have no task in this run.
    const int64_t started = now_ms();
    start_periodic_loop(app.runtime(), app.runtime().outbound_executor(), period,
                        [&app, started, first = true]() mutable {
                            run_retry_pass(app, first ? std::optional<int64_t>(started) : std::nullopt);
                            first = false;
                        });
}

void fan_out_webhooks(AppHandle& app, const std::string& clip_id, const std::string& content,
                      const std::string& content_type) {
    // Each webhook gets a payload of its own, with the moment it was built.
    for (const auto& webhook : active_webhooks(app)) {
        if (!content_types_match(webhook.content_types, content_type)) continue;
        queue_webhook_delivery(app, webhook.id, clip_id, webhook.url,
                               build_webhook_payload(clip_id, content, content_type, "brimel"));
    }
}

}  // namespace brimel::outbound
