/*
 * Reads and writes one settings row at a time by key. The reads share read_row, which keeps a
 * missing row apart from a failed read; the overloads that take a fallback then fold both into it.
 * The DbState overloads take the lock and pass the raw connection to the sqlite3 ones, which do no
 * locking of their own.
 */
#include "store/settings.hpp"

#include "store/sqlite.hpp"

namespace brimel::store {

namespace {

// Steps to the row of `key` and reads its value with `read`; none without a row.
template <class T, class Read>
Result<std::optional<T>> read_row(sqlite3* db, std::string_view key, Read read) {
    auto stmt = TRY(Statement::prepare(db, "SELECT value FROM settings WHERE key = ?1"));
    TRY(stmt.bind(1, std::string(key)));
    if (!TRY(stmt.step())) return std::optional<T>{};
    // A value that fails to convert returns as an error here, so an empty optional means only that
    // no row was found.
    return std::optional<T>(TRY(read(stmt)));
}

Result<bool> flag_of(const Statement& row, FlagRule rule) {
    if (rule == FlagRule::not_empty) {
        // Only a text can be the empty one: a number or bytes are a value all the same.
        const int type = sqlite3_column_type(row.raw(), 0);
        // A stored number 0 is therefore on under not_empty. A NULL goes on to the text read
        // below, which refuses it.
        if (type != SQLITE_TEXT && type != SQLITE_NULL) return true;
    }
    auto text = row.text(0);  // not TRY: g++ 12 then warns of a string that may be uninitialised
    if (!text) return fail(std::move(text).error());
    return rule == FlagRule::not_empty ? !text->empty() : *text == "true";
}

}  // namespace

Result<std::optional<std::string>> read_setting_text(sqlite3* db, std::string_view key) {
    return read_row<std::string>(db, key, [](const Statement& row) { return row.text(0); });
}

Result<std::optional<bool>> read_setting_flag(sqlite3* db, std::string_view key, FlagRule rule) {
    return read_row<bool>(db, key, [rule](const Statement& row) { return flag_of(row, rule); });
}

bool read_setting_flag(sqlite3* db, std::string_view key, FlagRule rule, bool when_missing) {
    // The first value_or turns an error into no value, the second turns no value into
    // when_missing.
    return read_setting_flag(db, key, rule).value_or(std::nullopt).value_or(when_missing);
}

bool read_setting_flag(DbState& state, std::string_view key, FlagRule rule, bool when_missing, bool when_poisoned) {
    // `db` holds the lock until the return, so the read finishes under it.
    auto db = state.lock();
    if (!db) return when_poisoned;
    return read_setting_flag((*db)->get(), key, rule, when_missing);
}

int64_t read_setting_int(sqlite3* db, std::string_view key, const IntRule& rule, int64_t fallback) {
    auto text = read_setting_text(db, key).value_or(std::nullopt);
    if (!text) return fallback;
    // With a rule that takes only decimals, "12" gives 12 and "12x" gives the fallback.
    return rule(*text).value_or(fallback);
}

int64_t read_setting_int(DbState& state, std::string_view key, const IntRule& rule, int64_t fallback,
                         int64_t when_poisoned) {
    auto db = state.lock();
    if (!db) return when_poisoned;
    return read_setting_int((*db)->get(), key, rule, fallback);
}

Status write_setting(sqlite3* db, std::string_view key, std::string_view value) {
    return execute(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)",
                   {std::string(key), std::string(value)});
}

Status write_setting_if_absent(sqlite3* db, std::string_view key, std::string_view value) {
    return execute(db, "INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)",
                   {std::string(key), std::string(value)});
}

Status blank_setting(sqlite3* db, std::string_view key) {
    // The row stays, so a later write_setting_if_absent does not fill it.
    return execute(db, "UPDATE settings SET value = '' WHERE key = ?1", {std::string(key)});
}

}  // namespace brimel::store
