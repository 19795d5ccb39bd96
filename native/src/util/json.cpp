/*
 * Writes and reads small pieces of JSON around the nlohmann library. There are two ways to a
 * string literal: json_quote goes through the library, while append_json_string escapes by hand
 * and appends to the caller's buffer. replace_lone_surrogates works on raw text, so it has to run
 * before the parser sees that text. The ElementFields getters share one lookup, value(), and add a
 * type test of their own, with integers going through json_int64.
 */
#include "util/json.hpp"

#include <charconv>
#include <optional>
#include <system_error>

#include "util/text.hpp"

namespace brimel {

std::string json_error_text(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        // "[json.exception.parse_error.101] parse error" becomes "parse error". A tag without a
        // closing bracket and space leaves the text whole.
        if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

std::optional<int64_t> json_int64(const SortedJson& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // The library keeps a parsed non-negative integer as unsigned, so 9223372036854775808 passes
    // the first test; get<int64_t> would turn it negative.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<int64_t>();
}

std::string json_quote(const std::string& text) { return to_json_text(SortedJson(text)); }

bool append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const Utf8Char c = decode_utf8_at(text, i);
            if (c.len == 1) return false;  // only a decoding failure is one byte long here
            i += c.len;
            continue;
        }
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            ++i;
            continue;
        }
        // Copies the pending run before the escape: for a"b the a goes out here, then the escaped
        // quote, and run moves on to b.
        out.append(text.substr(run, i - run));
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
        }
        run = ++i;
    }
    out.append(text.substr(run));
    out += '"';
    return true;
}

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
            // The index may lie past the end here; escaped_unit_at checks the length before it
            // reads.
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

const SortedJson* ElementFields::value(const char* key) const {
    if (!element_.is_object()) return nullptr;
    const auto it = element_.find(key);
    // Points into the element, so the result is valid only while the element lives unchanged.
    return it == element_.end() ? nullptr : &*it;
}

std::optional<std::string> ElementFields::text(const char* key) const {
    const auto* v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<int64_t> ElementFields::integer(const char* key) const {
    const auto* v = value(key);
    if (!v) return std::nullopt;
    return json_int64(*v);
}

std::optional<bool> ElementFields::boolean(const char* key) const {
    const auto* v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> ElementFields::row_id() const {
    auto id = text("id");
    if (!id || id->empty()) return std::nullopt;
    return id;
}

}  // namespace brimel
