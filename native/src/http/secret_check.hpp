// The shared secret the browser extension presents with each request to the loopback API.
#pragma once

#include <optional>
#include <string_view>

namespace brimel::http {

// The presented value counts only when every byte is TAB or 0x20..0x7E; otherwise it is the empty
// text (absent too).
std::string_view presented_secret(std::optional<std::string_view> header_value);

// True only when `expected` is not empty, the lengths match and every byte is equal; the bytes are
// compared in constant time (sodium_memcmp), so the answer's timing tells nothing of the secret.
bool secret_matches(std::string_view presented, std::string_view expected);

}  // namespace brimel::http
