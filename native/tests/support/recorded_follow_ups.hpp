// Follow-up tasks that only record their calls, so tests see which tasks a capture started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "handle/follow_up_tasks.hpp"

namespace brimel::test {

struct FollowUpCall {
    // "fan_out_webhooks", "queue_webhook_delivery", "post_discord_message", "classify_clip", "summarize_clip",
    // "ocr_image_clip"
    std::string task;
    // The text arguments in order; an absent optional is "<none>", the payload its JSON text, a
    // time-out its milliseconds.
    std::vector<std::string> values;
};

class RecordedFollowUps : public FollowUpTasks {
public:
    void fan_out_webhooks(AppHandle&, const std::string& clip_id, const std::string& content,
                          const std::string& content_type) override;
    void queue_webhook_delivery(AppHandle&, const std::optional<std::string>& webhook_id,
                                const std::optional<std::string>& clip_id, const std::string& url,
                                const nlohmann::ordered_json& payload) override;
    void post_discord_message(AppHandle&, const std::string& url, const std::string& text,
                              std::chrono::milliseconds timeout) override;
    void classify_clip(AppHandle&, const std::string& clip_id, const std::string& content,
                       const std::string& content_type) override;
    void summarize_clip(AppHandle&, const std::string& clip_id, const std::string& content) override;
    void ocr_image_clip(AppHandle&, const std::string& clip_id, const std::string& png_base64) override;

    std::vector<FollowUpCall> calls() const;
    std::vector<FollowUpCall> calls_of(const std::string& task) const;
    // Waits until `count` calls of that task were made; false on time-out.
    bool wait_for_calls(const std::string& task, size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    void record(FollowUpCall call);
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<FollowUpCall> calls_;
};

}  // namespace brimel::test
