// Standard Base64 ("+", "/") with "=" padding and no line breaks: the one form every answer,
// blob and file export uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brimel {

std::string base64_encode(std::span<const uint8_t> bytes);
// Only canonical padded text decodes: no white space, no missing or extra padding.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace brimel
