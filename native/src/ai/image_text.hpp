// Text extraction from a new image clip through Claude: text found in the picture turns the clip
// into a text clip of the text's own type.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "util/result.hpp"

namespace brimel {
class AppHandle;
}

namespace brimel::ai {

// The text Claude reads in the PNG (Base64), trimmed; empty when it finds none.
Result<std::string> extract_image_text(const std::string& png_base64, const std::string& api_key,
                                       std::stop_token stop = {});

// Without a stored key nothing is sent; any failure, or no text, leaves the clip as it is.
void ocr_image_clip_task(AppHandle& app, std::string png_base64, std::string clip_id);
// The task's work once the key is known, run on the calling thread.
void ocr_image_clip_with_key(AppHandle& app, const std::string& png_base64, const std::string& clip_id,
                             const std::optional<std::string>& key);

}  // namespace brimel::ai
