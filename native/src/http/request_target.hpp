// The raw request target of the loopback API, read here rather than by an HTTP library's router:
// decoding the path before routing would turn "%2F" inside a segment into "/".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace brimel::http {

// The target split at the first "?"; no "?" leaves the query empty.
struct RequestTarget {
    std::string raw_path;
    std::string raw_query;
};
RequestTarget split_target(std::string_view target);

// The raw path's segments between the "/" (empty ones kept: "/clips/" -> ["clips", ""]); a path
// that does not start with "/" has none.
std::vector<std::string> raw_segments(std::string_view raw_path);

// One path segment percent-decoded ("+" stays "+" in paths). Errors: "invalid percent-encoding"
// for a "%" not followed by two hex digits, "invalid UTF-8 in the path segment" for the result.
Result<std::string> decode_path_segment(std::string_view raw);

// The query form-decoded: "&"-separated name=value pairs, percent escapes and "+" as a space in
// names and values; a name without "=" has the empty value and empty pairs are skipped. The pairs
// come in order, repeats kept (the caller takes the last value of a name). Errors as for a path
// segment ("invalid percent-encoding", "invalid UTF-8 in the query string").
Result<std::vector<std::pair<std::string, std::string>>> decode_query(std::string_view raw_query);

// The search limit from the `limit` parameter: a signed decimal (parse_signed_decimal), 10 when
// absent or unreadable, at most 50; there is no lower bound.
int64_t search_limit(std::optional<std::string_view> limit);

}  // namespace brimel::http
