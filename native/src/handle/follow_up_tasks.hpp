// The work that other subsystems do for a new clip (webhook fan-out and delivery queue, a rule's
// Discord post, AI classification, summary and image text extraction). Callers start each call
// as its own task and never wait for it, but for the Discord post; the bodies belong to their
// subsystems.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brimel {

class AppHandle;

class FollowUpTasks {
public:
    virtual ~FollowUpTasks() = default;
    virtual void fan_out_webhooks(AppHandle& app, const std::string& clip_id, const std::string& content,
                                  const std::string& content_type) = 0;
    // Stores a pending delivery and starts its first attempt; the caller must not hold the DbState lock.
    virtual void queue_webhook_delivery(AppHandle& app, const std::optional<std::string>& webhook_id,
                                        const std::optional<std::string>& clip_id, const std::string& url,
                                        const nlohmann::ordered_json& payload) = 0;
    // Posts `text` to the Discord webhook at `url` and returns once it is answered, has failed, has
    // taken `timeout` or the run time stops; whatever came back is dropped.
    virtual void post_discord_message(AppHandle& app, const std::string& url, const std::string& text,
                                      std::chrono::milliseconds timeout) = 0;
    virtual void classify_clip(AppHandle& app, const std::string& clip_id, const std::string& content,
                               const std::string& content_type) = 0;
    virtual void summarize_clip(AppHandle& app, const std::string& clip_id, const std::string& content) = 0;
    virtual void ocr_image_clip(AppHandle& app, const std::string& clip_id, const std::string& png_base64) = 0;
};

// The headless core's own: it starts no follow-up work (the program sets its real one).
class NoFollowUpTasks : public FollowUpTasks {
public:
    void fan_out_webhooks(AppHandle&, const std::string&, const std::string&, const std::string&) override {}
    void queue_webhook_delivery(AppHandle&, const std::optional<std::string>&, const std::optional<std::string>&,
                                const std::string&, const nlohmann::ordered_json&) override {}
    void post_discord_message(AppHandle&, const std::string&, const std::string&, std::chrono::milliseconds) override {}
    void classify_clip(AppHandle&, const std::string&, const std::string&, const std::string&) override {}
    void summarize_clip(AppHandle&, const std::string&, const std::string&) override {}
    void ocr_image_clip(AppHandle&, const std::string&, const std::string&) override {}
};

}  // namespace brimel
