#include "util/json.hpp"

#include <charconv>
#include <optional>
#include <system_error>

namespace brimel {

std::optional<int64_t> json_int64(const SortedJson& value) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<int64_t>();
}

std::string json_quote(const std::string& text) { return to_json_text(SortedJson(text)); }

namespace {

// The code unit of a \uXXXX escape starting at `pos` (at the backslash), if there is one.
std::optional<unsigned> escaped_unit_at(std::string_view s, size_t pos) {
    if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    const auto [end, error] = std::from_chars(s.data() + pos + 2, s.data() + pos + 6, unit, 16);
    if (error != std::errc() || end != s.data() + pos + 6) return std::nullopt;
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool in_string = false;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (!in_string) {
            in_string = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        const auto unit = escaped_unit_at(s, i);
        if (!unit) {
            // Another escape, or a malformed one: two characters as they stand.
            out.append(s.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = escaped_unit_at(s, i + 6);
            if (next && is_low_surrogate(*next)) {
                out.append(s.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) out += "\\ufffd";
        else out.append(s.substr(i, 6));
        i += 6;
    }
    return out;
}

}  // namespace brimel
