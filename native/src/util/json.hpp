// The two JSON orders of the program: records keep their field order (OrderedJson); objects
// assembled key by key (event payloads, request bodies) are written with sorted keys (SortedJson).
// Both are written compactly (or pretty-printed for export files), non-ASCII unescaped, control characters as \b \t \n \f \r or \u00xx.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimel {

using OrderedJson = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Invalid UTF-8 in a stored text is replaced by U+FFFD rather than failing the whole answer.
template <class J>
std::string to_json_text(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The same escaping, pretty-printed for files people may read: two spaces a level, one member or
// element a line, an empty array or object as [] or {}, no final line break.
template <class J>
std::string to_pretty_json_text(const J& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON reader's error as a user reads it: its line and column, without the library's own tag
// ("[json.exception.parse_error.101] ").
std::string json_error_text(std::string_view what);

// The value as a signed 64-bit integer: a JSON integer within that range, nothing for any other
// value (a fraction, a text, an unsigned number beyond INT64_MAX).
std::optional<int64_t> json_int64(const SortedJson& value);

// An absent optional as null, in the kind of object the caller builds (OrderedJson or SortedJson).
template <class J, class T>
J json_or_null(const std::optional<T>& value) {
    return value ? J(*value) : J(nullptr);
}

// A JSON string literal for one text, with the same escaping.
std::string json_quote(const std::string& text);

// Appends `text` as the JSON string literal json_quote writes for it, checking its UTF-8 in the
// same pass: for long lists written straight from database rows. Invalid UTF-8 answers false and
// leaves `out` partly written.
[[nodiscard]] bool append_json_string(std::string& out, std::string_view text);

// The JSON text with every \u escape of a lone UTF-16 surrogate (a high one not followed by a
// low one, or a low one alone) replaced by \ufffd: a page's strings may hold them, and the
// parser refuses the whole text for one. Everything else is left for the parser to judge.
std::string replace_lone_surrogates(std::string_view json);

// One element of a list from outside (a bundle's payload, a pulled sync row), read leniently field
// by field. A field has a value only when the element is an object whose key of that name holds
// the JSON type asked for; a missing key, a null, another type or an element that is not an object
// all leave the caller's default.
class ElementFields {
public:
    explicit ElementFields(const SortedJson& element) : element_(element) {}

    std::optional<std::string> text(const char* key) const;
    // A JSON integer within the int64 range; a number with a fraction is none.
    std::optional<int64_t> integer(const char* key) const;
    std::optional<bool> boolean(const char* key) const;
    // The key of projects, rules and webhooks: a text that is not empty.
    std::optional<std::string> row_id() const;

private:
    const SortedJson* value(const char* key) const;
    const SortedJson& element_;
};

}  // namespace brimel
