// Text helpers shared by search, detection and the outbound integrations: Unicode White_Space
// trimming and splitting, full Unicode lower-casing, and cutting UTF-8 to a byte budget without
// splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brimel {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t cp);

std::string_view trim_white_space(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

// For names that protocols match in ASCII case only (charsets, media types, headers): space, tab,
// LF, FF and CR trimmed; A to Z lowered, every other byte kept.
std::string_view trim_ascii_white_space(std::string_view text);
std::string ascii_lower(std::string_view text);

// Full Unicode lower-casing in the root locale (ICU): one character may become several, and a
// capital sigma at the end of a word becomes the final sigma. Invalid bytes are read as U+FFFD.
std::string unicode_lower(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// Decodes one UTF-8 sequence at `pos`; answers the code point and its length. Malformed input
// decodes as U+FFFD of length 1, so scanning always moves forward.
struct Utf8Char {
    char32_t cp;
    size_t len;
};
Utf8Char decode_utf8_at(std::string_view text, size_t pos);

bool is_valid_utf8(std::string_view text);

// Outside input as an error text quotes it: its first 200 characters, then "…" when cut, so a
// huge input does not come back whole inside its own error.
inline constexpr size_t kQuotedInputChars = 200;
std::string cut_for_error(std::string_view text);

// A signed 64-bit decimal: an optional "+" or "-", then one or more ASCII digits and nothing else
// (no blanks); none for anything else or a value outside the int64 range.
std::optional<int64_t> parse_signed_decimal(std::string_view text);

}  // namespace brimel
