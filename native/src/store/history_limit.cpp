#include "store/history_limit.hpp"

#include <string>

#include "store/sqlite.hpp"
#include "util/text.hpp"

namespace brimel {

int64_t parse_history_limit(std::string_view text) {
    return parse_signed_decimal(text).value_or(kDefaultHistoryLimit);
}

int64_t read_history_limit(sqlite3* db) {
    auto text = query_single_value<std::string>(db, "SELECT value FROM settings WHERE key = 'history_limit'");
    if (!text) return kDefaultHistoryLimit;
    return parse_history_limit(*text);
}

}  // namespace brimel
