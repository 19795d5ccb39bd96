// The program's work for a new clip: the webhook fan-out and delivery queue, a rule's Discord
// post, and the AI tasks.
#pragma once

#include "handle/follow_up_tasks.hpp"

namespace brimel {

class ProgramFollowUps : public FollowUpTasks {
public:
    void fan_out_webhooks(AppHandle& app, const std::string& clip_id, const std::string& content,
                          const std::string& content_type) override;
    void queue_webhook_delivery(AppHandle& app, const std::optional<std::string>& webhook_id,
                                const std::optional<std::string>& clip_id, const std::string& url,
                                const nlohmann::ordered_json& payload) override;
    void post_discord_message(AppHandle& app, const std::string& url, const std::string& text,
                              std::chrono::milliseconds timeout) override;
    void classify_clip(AppHandle& app, const std::string& clip_id, const std::string& content,
                       const std::string& content_type) override;
    void summarize_clip(AppHandle& app, const std::string& clip_id, const std::string& content) override;
    void ocr_image_clip(AppHandle& app, const std::string& clip_id, const std::string& png_base64) override;
};

}  // namespace brimel
