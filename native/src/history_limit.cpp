#include "history_limit.hpp"

#include <charconv>
#include <string>

#include "sqlite.hpp"

namespace brimel {

int64_t parse_history_limit(std::string_view text) {
    // from_chars takes a leading "-" but neither "+" nor blanks; the "+" is ours to strip, and
    // only one sign may stand before the digits ("+-5" is refused).
    std::string_view digits = text;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        digits = text;
    } else if (text.starts_with('-')) {
        digits = text.substr(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return kDefaultHistoryLimit;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return kDefaultHistoryLimit;
    return value;
}

int64_t read_history_limit(sqlite3* db) {
    auto text = query_single_value<std::string>(db, "SELECT value FROM settings WHERE key = 'history_limit'");
    if (!text) return kDefaultHistoryLimit;
    return parse_history_limit(*text);
}

}  // namespace brimel
