// Standard Base64 ("+", "/") with "=" padding and no line breaks: the one form every answer,
// blob and file export uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brimel {

std::string base64_encode(std::span<const uint8_t> bytes);

}  // namespace brimel
