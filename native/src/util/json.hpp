// The two JSON orders of the program: records keep their field order (OrderedJson); objects
// assembled key by key (event payloads, request bodies) are written with sorted keys (SortedJson).
// Both are written compactly, non-ASCII unescaped, control characters as \b \t \n \f \r or \u00xx.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brimel {

using OrderedJson = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Invalid UTF-8 in a stored text is replaced by U+FFFD rather than failing the whole answer.
template <class J>
std::string to_json_text(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON string literal for one text, with the same escaping.
std::string json_quote(const std::string& text);

}  // namespace brimel
