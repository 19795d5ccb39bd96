// The JSON object posted to a webhook for a clip, built alike by the webhook fan-out and by the
// rules engine's webhook action; only `source` tells them apart.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brimel::outbound {

// {"clip_id", "content", "content_type", "source", "timestamp"} in that order; the timestamp is
// now_ms() at the call, so every delivery built from it carries the moment it was made.
nlohmann::ordered_json build_webhook_payload(const std::string& clip_id, const std::string& content,
                                             const std::string& content_type, const std::string& source);

}  // namespace brimel::outbound
