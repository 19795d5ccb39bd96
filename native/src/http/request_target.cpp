/*
 * Takes a raw request target apart with functions that keep no state between calls. split_target
 * cuts it at the first "?"; the path half suits raw_segments and then decode_path_segment, one
 * segment at a time, the query half decode_query. Cutting comes before decoding, so an escaped
 * "/", "&" or "=" stays data. Both decoders rest on percent_decode, whose first error fails the
 * whole call.
 */
#include "http/request_target.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "util/text.hpp"

namespace brimel::http {

namespace {

constexpr int64_t kDefaultSearchLimit = 10;
constexpr int64_t kMaxSearchLimit = 50;

// Every "%XX" as its byte, "+" as a space where `plus_is_space`; `where` names the text in the error.
Result<std::string> percent_decode(std::string_view raw, bool plus_is_space, std::string_view where) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+' && plus_is_space) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // Exactly two hex digits: from_chars takes no sign or prefix for an unsigned type.
            unsigned char byte = 0;
            const char* first = raw.data() + i + 1;
            // Clamped to the end of the text: a cut-off "%4" leaves one digit and fails the length
            // test below instead of reading past the end.
            const char* last = raw.data() + std::min(raw.size(), i + 3);
            const auto [end, error] = std::from_chars(first, last, byte, 16);
            if (last - first != 2 || error != std::errc() || end != last) return fail("invalid percent-encoding");
            out += static_cast<char>(byte);
            i += 2;
        }
    }
    // Checked on the whole result, since one character can span several escapes: "%C3%A9" is valid
    // only with both bytes joined.
    if (!is_valid_utf8(out)) return fail("invalid UTF-8 in the " + std::string(where));
    return out;
}

}  // namespace

RequestTarget split_target(std::string_view target) {
    const size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {std::string(target), ""};
    return {std::string(target.substr(0, mark)), std::string(target.substr(mark + 1))};
}

std::vector<std::string> raw_segments(std::string_view raw_path) {
    std::vector<std::string> segments;
    if (!raw_path.starts_with('/')) return segments;
    for (size_t begin = 1;;) {
        const size_t end = raw_path.find('/', begin);
        // For the last segment end is npos, and substr cuts the huge count to what remains.
        segments.emplace_back(raw_path.substr(begin, end - begin));
        if (end == std::string_view::npos) return segments;
        begin = end + 1;
    }
}

Result<std::string> decode_path_segment(std::string_view raw) { return percent_decode(raw, false, "path segment"); }

Result<std::vector<std::pair<std::string, std::string>>> decode_query(std::string_view raw_query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // For "a=1&b" begin goes 0, 4, 6: the last end is the size, 5, so begin passes it and the loop
    // stops.
    for (size_t begin = 0; begin <= raw_query.size();) {
        const size_t end = std::min(raw_query.find('&', begin), raw_query.size());
        const std::string_view pair = raw_query.substr(begin, end - begin);
        begin = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        std::string name = TRY(percent_decode(pair.substr(0, equals), true, "query string"));
        std::string value;
        // Only the first "=" splits: "a=b=c" gives the value "b=c".
        if (equals != std::string_view::npos) value = TRY(percent_decode(pair.substr(equals + 1), true, "query string"));
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

int64_t search_limit(std::optional<std::string_view> limit) {
    const std::optional<int64_t> value = limit ? parse_signed_decimal(*limit) : std::nullopt;
    return std::min(value.value_or(kDefaultSearchLimit), kMaxSearchLimit);
}

}  // namespace brimel::http
