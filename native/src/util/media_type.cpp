/*
 * Cuts a media type value at its semicolons: the part before the first is the essence, and
 * charset_of walks the parameters after it until a non-empty charset turns up.
 */
#include "util/media_type.hpp"

#include "util/text.hpp"

namespace brimel {

std::string media_type_essence(std::string_view value) {
    return ascii_lower(trim_ascii_white_space(value.substr(0, value.find(';'))));
}

std::optional<std::string> charset_of(std::string_view content_type) {
    constexpr std::string_view kAsciiWhiteSpace = " \t\n\f\r";
    size_t next = content_type.find(';');
    while (next != std::string_view::npos) {
        const size_t start = next + 1;
        const size_t name_end = content_type.find_first_of("=;", start);
        if (name_end == std::string_view::npos) return std::nullopt;
        next = content_type.find(';', name_end);
        if (content_type[name_end] == ';') continue;  // a parameter without a value
        const std::string_view name = trim_ascii_white_space(content_type.substr(start, name_end - start));
        size_t at = content_type.find_first_not_of(kAsciiWhiteSpace, name_end + 1);
        std::string value;
        if (at != std::string_view::npos && content_type[at] == '"') {
            // A quoted string: a backslash takes the next character as it is; a ";" inside is text.
            for (++at; at < content_type.size() && content_type[at] != '"'; ++at) {
                if (content_type[at] == '\\' && at + 1 < content_type.size()) ++at;
                value += content_type[at];
            }
            // The semicolon found earlier may lie inside the quotes, as in a="x;y"; charset=utf-8,
            // so the search starts again at the closing quote.
            next = content_type.find(';', at);
        } else {
            // For the last parameter next is npos and the length becomes huge; substr cuts it at
            // the end of the text.
            value = trim_ascii_white_space(content_type.substr(name_end + 1, next - name_end - 1));
        }
        // An empty charset does not end the search, and the value keeps its case.
        if (!value.empty() && ascii_lower(name) == "charset") return value;
    }
    return std::nullopt;
}

}  // namespace brimel
