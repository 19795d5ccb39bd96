/*
 * Forwards the follow-up work for a clip to the outbound and AI functions that carry it out. The
 * class holds no state, so what each call needs comes in through its arguments and the application
 * handle.
 */
#include "core/follow_ups.hpp"

#include "ai/image_text.hpp"
#include "ai/new_clip_tasks.hpp"
#include "outbound/delivery.hpp"
#include "outbound/discord_message.hpp"

namespace brimel {

void ProgramFollowUps::fan_out_webhooks(AppHandle& app, const std::string& clip_id, const std::string& content,
                                        const std::string& content_type) {
    // The namespace must stay: without it the name would find this member first and the call would
    // recurse without end.
    outbound::fan_out_webhooks(app, clip_id, content, content_type);
}

void ProgramFollowUps::queue_webhook_delivery(AppHandle& app, const std::optional<std::string>& webhook_id,
                                              const std::optional<std::string>& clip_id, const std::string& url,
                                              const nlohmann::ordered_json& payload) {
    outbound::queue_webhook_delivery(app, webhook_id, clip_id, url, payload);
}

// The result is dropped, so a failed post is not reported to the caller. The run time's stop token
// goes along with the timeout, so the call can learn that a shutdown has begun.
void ProgramFollowUps::post_discord_message(AppHandle& app, const std::string& url, const std::string& text,
                                            std::chrono::milliseconds timeout) {
    (void)outbound::post_discord_message(url, text, timeout, app.runtime().stop_token());
}

void ProgramFollowUps::classify_clip(AppHandle& app, const std::string& clip_id, const std::string& content,
                                     const std::string& content_type) {
    // The clip's id goes last here but first in the method's own parameters. All are strings, so a
    // mistaken order would still compile.
    ai::classify_clip_task(app, content, content_type, clip_id);
}

void ProgramFollowUps::summarize_clip(AppHandle& app, const std::string& clip_id, const std::string& content) {
    ai::summarize_clip_task(app, content, clip_id);
}

void ProgramFollowUps::ocr_image_clip(AppHandle& app, const std::string& clip_id, const std::string& png_base64) {
    ai::ocr_image_clip_task(app, png_base64, clip_id);
}

}  // namespace brimel
