// Standard Base64 ("+", "/") with "=" padding and no line breaks: the one form every answer,
// blob and file export uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel {

std::string base64_encode(std::span<const uint8_t> bytes);
// Only canonical padded text decodes: no white space, no missing or extra padding, no bits set past
// the last byte. The error tells which: "bad symbol 'X' at offset N" (a byte outside the printable
// ASCII range as 0xNN), "bad length" or "bad padding".
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace brimel
