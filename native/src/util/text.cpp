/*
 * Reads text as UTF-8 byte views and cuts, splits, lowers or parses it. The Unicode-aware scans
 * step through decode_utf8_at, whose length is at least one even on malformed bytes, so their
 * loops end on any input. The trimming, splitting and prefix functions return views into the
 * caller's text, which must outlive them. unicode_lower goes through UTF-16 because ICU's case
 * mapping works on that.
 */
#include "util/text.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <charconv>
#include <vector>

namespace brimel {

bool is_unicode_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Needs pos below s.size(), since the first byte is read unchecked. The lead byte gives the
// length, its own payload bits and the smallest code point that length may carry.
Utf8Char decode_utf8_at(std::string_view s, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1};
    size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return {0xFFFD, 1};
    if (pos + len > s.size()) return {0xFFFD, 1};
    for (size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the Unicode range, and
    // surrogates such as ED A0 80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, len};
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = decode_utf8_at(s, i);
        if (c.cp == 0xFFFD && c.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
            // U+FFFD itself is three bytes, so a one-byte U+FFFD is always a decoding failure.
            return false;
        }
        i += c.len;
    }
    return true;
}

std::string cut_for_error(std::string_view s) {
    size_t end = 0;
    // Counts decoded characters, not bytes, so the cut cannot split one; a malformed byte counts
    // as one character.
    for (size_t chars = 0; end < s.size() && chars < kQuotedInputChars; ++chars) end += decode_utf8_at(s, end).len;
    if (end == s.size()) return std::string(s);
    return std::string(s.substr(0, end)) + "…";
}

std::string_view trim_white_space(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        Utf8Char c = decode_utf8_at(s, begin);
        if (!is_unicode_white_space(c.cp)) break;
        begin += c.len;
    }
    // UTF-8 is decoded forwards, so the end is found by remembering where the last character that
    // is not white space stopped. White space between words is passed over and kept.
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        Utf8Char c = decode_utf8_at(s, i);
        i += c.len;
        if (!is_unicode_white_space(c.cp)) end = i;
    }
    return s.substr(begin, end - begin);
}

std::string_view trim_ascii_white_space(std::string_view s) {
    constexpr std::string_view kAsciiWhiteSpace = " \t\n\f\r";
    const size_t first = s.find_first_not_of(kAsciiWhiteSpace);
    // A text of white space alone has no first character, and substr with npos would throw.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kAsciiWhiteSpace) - first + 1);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> words;
    // npos means the scan is between words; otherwise start is where the current word began.
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = decode_utf8_at(s, i);
        bool ws = is_unicode_white_space(c.cp);
        if (ws && start != std::string_view::npos) {
            words.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
        } else if (!ws && start == std::string_view::npos) {
            start = i;
        }
        i += c.len;
    }
    // A word that runs to the end has no white space after it to close it in the loop.
    if (start != std::string_view::npos) words.push_back(s.substr(start));
    return words;
}

// Three conversions (to UTF-16, lower-casing, back to UTF-8), each called once for its length and
// again to fill a buffer. When ICU reports a failure, the text comes back unchanged.
std::string unicode_lower(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_len = 0;
    // Callers may hand in any bytes (a clip's text, say); substituting keeps the function total.
    u_strFromUTF8WithSub(nullptr, 0, &utf16_len, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    // A measuring call with no buffer reports an overflow as its normal outcome, so that code is
    // no failure here.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::vector<UChar> utf16(static_cast<size_t>(utf16_len) + 1);
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the second call.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_len, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    const int32_t lower_len = u_strToLower(nullptr, 0, utf16.data(), utf16_len, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    // Sized from its own measurement because lower-casing can lengthen a text: U+0130 becomes two
    // units. The extra unit holds ICU's terminator.
    std::vector<UChar> lower(static_cast<size_t>(lower_len) + 1);
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16_len, "", &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    int32_t utf8_len = 0;
    u_strToUTF8(nullptr, 0, &utf8_len, lower.data(), lower_len, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::string out(static_cast<size_t>(utf8_len) + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &utf8_len, lower.data(), lower_len, &status);
    if (U_FAILURE(status)) return std::string(text);
    // Drops the byte that was reserved for the terminator.
    out.resize(static_cast<size_t>(utf8_len));
    return out;
}

std::string_view utf8_prefix(std::string_view s, size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    // s[cut] is the first byte left out. With "a€" and a limit of 3, cut steps from 3 to 1, where
    // the lead byte E2 stands, and "a" remains.
    size_t cut = max_bytes;
    // Step back over continuation bytes to the start of the character that straddles the limit.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
    // from_chars takes a leading "-" but neither "+" nor blanks; the "+" is ours to strip, and
    // only one sign may stand before the digits ("+-5" is refused).
    std::string_view digits = text;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        digits = text;
    } else if (text.starts_with('-')) {
        digits = text.substr(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int64_t value = 0;
    // text still carries its "-", so the lowest int64 value parses directly, without negating a
    // number that would not fit.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace brimel
