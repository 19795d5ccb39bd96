#include "shortcut/shortcut_text.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

#include "util/text.hpp"

namespace brimel {

namespace {

std::string_view drop_leading_slashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_len = 0;
    // Invalid bytes cannot come from JSON text; substituting keeps the function total all the same.
    u_strFromUTF8WithSub(nullptr, 0, &utf16_len, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::vector<UChar> utf16(static_cast<size_t>(utf16_len) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_len, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    const int32_t lower_len = u_strToLower(nullptr, 0, utf16.data(), utf16_len, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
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
    out.resize(static_cast<size_t>(utf8_len));
    return out;
}

std::optional<std::string> normalize_shortcut(const std::optional<std::string>& shortcut) {
    if (!shortcut) return std::nullopt;
    const std::string lowered = unicode_lower(trim_white_space(*shortcut));
    const std::string_view rest = drop_leading_slashes(lowered);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::string shortcut_lookup_key(std::string_view typed) { return unicode_lower(drop_leading_slashes(typed)); }

}  // namespace brimel
