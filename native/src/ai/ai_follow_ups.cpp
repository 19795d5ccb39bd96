/*
 * Forwards each follow-up for a new clip to the AI task function that does the work.
 */
#include "ai/ai_follow_ups.hpp"

#include "ai/image_text.hpp"
#include "ai/new_clip_tasks.hpp"

namespace brimel::ai {

void AiFollowUps::classify_clip(AppHandle& app, const std::string& clip_id, const std::string& content,
                                const std::string& content_type) {
    // The clip id moves from first to last. These arguments are all strings, so the compiler would
    // not notice a swap.
    classify_clip_task(app, content, content_type, clip_id);
}

void AiFollowUps::summarize_clip(AppHandle& app, const std::string& clip_id, const std::string& content) {
    summarize_clip_task(app, content, clip_id);
}

void AiFollowUps::ocr_image_clip(AppHandle& app, const std::string& clip_id, const std::string& png_base64) {
    ocr_image_clip_task(app, png_base64, clip_id);
}

}  // namespace brimel::ai
