#include "http/secret_check.hpp"

#include <algorithm>
#include <sodium.h>

namespace brimel::http {

std::string_view presented_secret(std::optional<std::string_view> header_value) {
    if (!header_value) return {};
    const bool visible =
        std::ranges::all_of(*header_value, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    return visible ? *header_value : std::string_view();
}

bool secret_matches(std::string_view presented, std::string_view expected) {
    // With no secret stored nothing may pass, not even an empty value; the length is no secret.
    if (expected.empty() || presented.size() != expected.size()) return false;
    return sodium_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace brimel::http
