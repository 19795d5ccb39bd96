#include "ai/translation.hpp"

#include "ai/provider_requests.hpp"
#include "util/text.hpp"

namespace brimel::ai {

using namespace std::chrono_literals;

Result<std::string> translate_to_french(std::string_view content, const std::string& api_key, std::stop_token stop) {
    // The status is not looked at: an error reply reads as a reply without text.
    const MessagesRequest request{
        .max_tokens = 2000,
        .system = "You are a translator. Translate the input text to French. Return ONLY the translated text, no "
                  "explanation, no preamble.",
        .content = std::string(utf8_prefix(content, kTranslateInputBytes)),
        .timeout = 20s,
        .texts = {"Claude translate failed: {}", "Claude translate parse error: {}"},
    };
    auto reply = TRY(send_messages(request, api_key, std::move(stop)));
    return reply ? std::string(trim_white_space(*reply)) : std::string();
}

}  // namespace brimel::ai
