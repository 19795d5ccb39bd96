// The AI work that follows a new clip: classification (type and tags) and summary of a text clip.
// Each task runs once, tries the local Ollama server first and Claude only when that fails and a
// key is stored, and ends silently on any failure: its only effects are one row update and one
// event to the page.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel {
class AppHandle;
}

namespace brimel::ai {

inline constexpr size_t kSummaryInputBytes = 3000;

void classify_clip_task(AppHandle& app, std::string content, std::string content_type, std::string clip_id);
void summarize_clip_task(AppHandle& app, std::string content, std::string clip_id);

// The tasks' work once the key is known, run on the calling thread.
void classify_clip_with_key(AppHandle& app, const std::string& content, const std::string& content_type,
                            const std::string& clip_id, const std::optional<std::string>& key);
void summarize_clip_with_key(AppHandle& app, const std::string& content, const std::string& clip_id,
                             const std::optional<std::string>& key);

// Never empty: a blank reply is the failure "empty summary".
Result<std::string> summarize_with_ollama(std::string_view content, std::string_view ollama_url,
                                          std::stop_token stop = {});
// Possibly empty (a reply without text, such as an error reply of the service).
Result<std::string> summarize_with_claude(std::string_view content, const std::string& api_key,
                                          std::stop_token stop = {});

}  // namespace brimel::ai
