// The program's follow-up work for new clips: the AI tasks run; the webhook work does nothing yet.
#pragma once

#include "core/follow_up_tasks.hpp"

namespace brimel::ai {

class AiFollowUps : public NoFollowUpTasks {
public:
    void classify_clip(AppHandle& app, const std::string& clip_id, const std::string& content,
                       const std::string& content_type) override;
    void summarize_clip(AppHandle& app, const std::string& clip_id, const std::string& content) override;
    void ocr_image_clip(AppHandle& app, const std::string& clip_id, const std::string& png_base64) override;
};

}  // namespace brimel::ai
