/*
 * Turns the setting's stored text into a number, with one default for whatever cannot be used.
 */
#include "store/history_limit.hpp"

#include <string>

#include "store/settings.hpp"
#include "util/text.hpp"

namespace brimel::store {

// No range is applied: "-5" gives -5.
int64_t parse_history_limit(std::string_view text) {
    return parse_signed_decimal(text).value_or(kDefaultHistoryLimit);
}

int64_t read_history_limit(sqlite3* db) {
    return read_setting_int(db, "history_limit", parse_history_limit, kDefaultHistoryLimit);
}

}  // namespace brimel::store
