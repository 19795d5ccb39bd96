/*
 * Builds a flat JSON object for one clip; the ordered type keeps insertion order, so the sequence
 * of assignments sets the key order, where a plain nlohmann::json would sort the keys.
 */
#include "outbound/webhook_payload.hpp"

#include "util/clock.hpp"

namespace brimel::outbound {

nlohmann::ordered_json build_webhook_payload(const std::string& clip_id, const std::string& content,
                                             const std::string& content_type, const std::string& source) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["clip_id"] = clip_id;
    payload["content"] = content;
    payload["content_type"] = content_type;
    payload["source"] = source;
    payload["timestamp"] = now_ms();
    return payload;
}

}  // namespace brimel::outbound
