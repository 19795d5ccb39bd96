/*
 * Decides whether a clip's type passes a webhook's list.
 */
#include "outbound/webhook_filter.hpp"

#include <algorithm>

namespace brimel::outbound {

bool content_types_match(const std::vector<std::string>& content_types, std::string_view content_type) {
    const bool named = std::find(content_types.begin(), content_types.end(), content_type) != content_types.end();
    // Returns before the empty-list rule, which would otherwise admit secrets.
    if (content_type == "secret") return named;
    return content_types.empty() || named;
}

}  // namespace brimel::outbound
