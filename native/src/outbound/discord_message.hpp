// Discord webhook messages: the message text of a clip, and the one sender that posts a
// DiscordMessage for the command discord_send_clip and for the rules engine's Discord action.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "outbound/http_client.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr const char* kDiscordUsername = "Brimel";
// The byte budgets of the message text: the content inside a fence, and any other content.
inline constexpr size_t kDiscordFencedMaxBytes = 1900;
inline constexpr size_t kDiscordTextMaxBytes = 2000;
// The reply body is never read; a reply holding more than this fails as a transfer.
inline constexpr size_t kDiscordReplyMaxBytes = 64 * 1024;

// By the exact, case-sensitive type: "url" whole; "code" and "json" as their first 1900 bytes in a
// ``` fence; any other as its first 2000 bytes (cuts on character boundaries).
std::string discord_text_for_clip(std::string_view content, std::string_view content_type);

// The DiscordMessage body: {"content": text, "username": "Brimel"}, keys in ascending order.
std::string discord_message_body(std::string_view text);

// One POST of the message to `url` (the webhook's token is in it: no redirect is followed), with
// `timeout` for the whole request. Answers the reply, whatever its status, or the HTTP client's
// own error text.
Result<HttpResponse> post_discord_message(const std::string& url, std::string_view text,
                                          std::chrono::milliseconds timeout, std::stop_token stop);

}  // namespace brimel::outbound
