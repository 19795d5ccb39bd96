// Translation of a clip into French through Claude.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::ai {

inline constexpr size_t kTranslateInputBytes = 3000;

// The translated text, trimmed; empty when the reply holds none (an error reply of the service).
Result<std::string> translate_to_french(std::string_view content, const std::string& api_key,
                                        std::stop_token stop = {});

}  // namespace brimel::ai
