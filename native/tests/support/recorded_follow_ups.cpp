/*
 * Every task call is turned into a task name and a list of texts, appended to one list and
 * announced to waiting threads. The overrides all go through record(), and the readers hand out
 * copies taken under the same mutex, so tasks may arrive on other threads while a test reads.
 */
#include "support/recorded_follow_ups.hpp"

namespace brimel::test {

namespace {
std::string or_none(const std::optional<std::string>& value) { return value ? *value : "<none>"; }
}  // namespace

// Waiters are woken after the lock is released, and all of them, since each may be waiting for a
// different task or count.
void RecordedFollowUps::record(FollowUpCall call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    cv_.notify_all();
}

void RecordedFollowUps::fan_out_webhooks(AppHandle&, const std::string& clip_id, const std::string& content,
                                         const std::string& content_type) {
    record({"fan_out_webhooks", {clip_id, content, content_type}});
}

// Absent ids keep their place as text, so the URL is at index 2 and the payload at index 3
// whatever was passed. The payload is compact JSON with its keys in insertion order.
void RecordedFollowUps::queue_webhook_delivery(AppHandle&, const std::optional<std::string>& webhook_id,
                                               const std::optional<std::string>& clip_id, const std::string& url,
                                               const nlohmann::ordered_json& payload) {
    record({"queue_webhook_delivery", {or_none(webhook_id), or_none(clip_id), url, payload.dump()}});
}

void RecordedFollowUps::post_discord_message(AppHandle&, const std::string& url, const std::string& text,
                                             std::chrono::milliseconds timeout) {
    record({"post_discord_message", {url, text, std::to_string(timeout.count())}});
}

void RecordedFollowUps::classify_clip(AppHandle&, const std::string& clip_id, const std::string& content,
                                      const std::string& content_type) {
    record({"classify_clip", {clip_id, content, content_type}});
}

void RecordedFollowUps::summarize_clip(AppHandle&, const std::string& clip_id, const std::string& content) {
    record({"summarize_clip", {clip_id, content}});
}

void RecordedFollowUps::ocr_image_clip(AppHandle&, const std::string& clip_id, const std::string& png_base64) {
    record({"ocr_image_clip", {clip_id, png_base64}});
}

std::vector<FollowUpCall> RecordedFollowUps::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FollowUpCall> RecordedFollowUps::calls_of(const std::string& task) const {
    std::lock_guard lock(mutex_);
    std::vector<FollowUpCall> out;
    for (const auto& c : calls_)
        if (c.task == task) out.push_back(c);
    return out;
}

bool RecordedFollowUps::wait_for_calls(const std::string& task, size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts from the first recorded call on, not from the start of the wait: after classify, ocr,
    // classify, a wait for two classify calls returns at once.
    return cv_.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const auto& c : calls_) n += c.task == task;
        return n >= count;
    });
}

}  // namespace brimel::test
