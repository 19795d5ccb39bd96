/*
 * Turns a clip into message text, wraps text in the JSON body and posts it through
 * send_http_request. The sender takes its text as given and does not shorten it, so a clip has to
 * go through discord_text_for_clip first to be cut.
 */
#include "outbound/discord_message.hpp"

#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::outbound {

std::string discord_text_for_clip(std::string_view content, std::string_view content_type) {
    if (content_type == "url") return std::string(content);
    // The cut comes before the fence is added, so the closing marks survive: 1900 bytes plus 4 on
    // each side make at most 1908.
    if (content_type == "code" || content_type == "json")
        return "```\n" + std::string(utf8_prefix(content, kDiscordFencedMaxBytes)) + "\n```";
    return std::string(utf8_prefix(content, kDiscordTextMaxBytes));
}

std::string discord_message_body(std::string_view text) {
    SortedJson message = SortedJson::object();
    message["content"] = std::string(text);
    message["username"] = kDiscordUsername;
    return to_json_text(message);
}

Result<HttpResponse> post_discord_message(const std::string& url, std::string_view text,
                                          std::chrono::milliseconds timeout, std::stop_token stop) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = url;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = discord_message_body(text);
    request.timeout = timeout;
    request.carries_secret = true;
    request.max_body_bytes = kDiscordReplyMaxBytes;
    request.stop = std::move(stop);
    return send_http_request(request);
}

}  // namespace brimel::outbound
