// Webhook deliveries: queueing a post as a row, one attempt at a time per call, the backoff
// between failed attempts, the loop that retries the due ones, and the fan-out of a new clip to
// the active webhooks. The queue lives in the database, so deliveries outlast the program; a
// receiver may get one payload more than once, never none while the row is pending.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "handle/app_handle.hpp"
#include "outbound/http_client.hpp"
#include "util/json.hpp"

namespace brimel::outbound {

// The wait after failed attempt n is entry n - 1 (the last one only for a number below 1).
inline constexpr std::array<int64_t, 5> kRetryBackoffSecs{0, 30, 120, 600, 3600};
inline constexpr int64_t kRetryBatchLimit = 20;
// Finished (delivered or dead) deliveries kept, the newest by creation; each retry pass deletes
// the older ones. Ten times what the journal page lists, as many as the default history keeps
// clips: enough to look back on, while an old payload is only one more copy of a clip's text.
inline constexpr int64_t kKeptFinishedDeliveries = 500;
inline constexpr std::chrono::milliseconds kRetryLoopPeriod{60'000};
inline constexpr std::chrono::milliseconds kDeliveryTimeout{10'000};
// The reply's body is never used: it is read up to this much and dropped.
inline constexpr size_t kDeliveryReplyCap = 64 * 1024;

// When a row that failed attempt `attempt` is due again; none once that attempt was the last.
std::optional<int64_t> next_retry_at(int32_t attempt, int64_t now);

// The one POST of an attempt: the stored payload to the stored URL, unchanged (and only there:
// a redirect is a failed attempt).
HttpRequest delivery_request(const std::string& url, const std::string& payload, std::stop_token stop);

// Stores a pending delivery and starts its first attempt on the run time's outbound pool; returns
// at once. The caller must not hold the DbState lock.
void queue_webhook_delivery(AppHandle& app, const std::optional<std::string>& webhook_id,
                            const std::optional<std::string>& clip_id, const std::string& url,
                            const OrderedJson& payload);

// One attempt for one pending delivery, on the calling thread; then `webhook-delivery-updated`.
// A delivered, dead or missing row is left alone, and an attempt cut short because the program
// is ending stores nothing.
void deliver_webhook(AppHandle& app, const std::string& id);

// deliver_webhook for that id on the outbound pool.
void webhook_delivery_task(AppHandle& app, const std::string& id);

// One pass of the retry loop: the finished deliveries beyond kKeptFinishedDeliveries go, then the
// oldest kRetryBatchLimit due deliveries get one attempt at a time; with `stranded_before`, first
// the rows whose first attempt an earlier run left undone.
void run_retry_pass(AppHandle& app, std::optional<int64_t> stranded_before = std::nullopt);

// Passes at once and then every period, on the outbound pool, until the run time stops. The first
// also takes the deliveries stranded by an earlier run.
void delivery_retry_loop(AppHandle& app, std::chrono::milliseconds period = kRetryLoopPeriod);

// Queues one delivery for each active webhook whose content types admit the clip's type.
void fan_out_webhooks(AppHandle& app, const std::string& clip_id, const std::string& content,
                      const std::string& content_type);

}  // namespace brimel::outbound
