// The two classification requests: a clip's text to a Classification, through Claude or through
// an Ollama server. The caller picks the provider and brings the key or the address.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "ai/classification.hpp"
#include "util/result.hpp"

namespace brimel::ai {

// The instructions sent with every classification (511 bytes).
extern const std::string_view kClassifierPrompt;
inline constexpr size_t kClassifyInputBytes = 2000;

Result<Classification> classify_with_claude(std::string_view content, const std::string& api_key,
                                            std::stop_token stop = {});
Result<Classification> classify_with_ollama(std::string_view content, std::string_view ollama_url,
                                            std::stop_token stop = {});

}  // namespace brimel::ai
