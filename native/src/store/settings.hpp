// Reads of one settings row, the key bound as a parameter. Each caller names its own rule (what
// counts as on, which texts are numbers) and what it answers for a row it cannot use or a
// poisoned lock, so callers with different rules still read the row the same way.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/connection.hpp"
#include "util/result.hpp"

namespace brimel::store {

// The text of `key`, none without a row. A value stored as anything but text (a NULL, a number,
// bytes) is the database layer's error, as is a failed read.
Result<std::optional<std::string>> read_setting_text(sqlite3* db, std::string_view key);

enum class FlagRule {
    exactly_true,  // on only for the text "true"; a value that is not text cannot be read
    not_empty,     // on for any value but the empty text; a NULL cannot be read
};

// The flag of `key` by `rule`, none without a row; an error for a value the rule cannot read or
// a failed read.
Result<std::optional<bool>> read_setting_flag(sqlite3* db, std::string_view key, FlagRule rule);
// `when_missing` stands for no row, a value the rule cannot read and a failed read alike.
bool read_setting_flag(sqlite3* db, std::string_view key, FlagRule rule, bool when_missing);
// The same under the lock; a lock left poisoned by a failed holder answers `when_poisoned` unread.
bool read_setting_flag(DbState& state, std::string_view key, FlagRule rule, bool when_missing, bool when_poisoned);

// The number a text stands for, none for a text the caller does not take. A rule that answers a
// number for every text (with a default of its own) fits too.
using IntRule = std::function<std::optional<int64_t>(std::string_view text)>;

// `fallback` stands for no row, a value that is not text, a text the rule refuses and a failed read.
int64_t read_setting_int(sqlite3* db, std::string_view key, const IntRule& rule, int64_t fallback);
// The same under the lock; a lock left poisoned answers `when_poisoned` unread.
int64_t read_setting_int(DbState& state, std::string_view key, const IntRule& rule, int64_t fallback,
                         int64_t when_poisoned);

// The writes of the settings table. A value replaces the row's value, or makes the row.
Status write_setting(sqlite3* db, std::string_view key, std::string_view value);
// Leaves a row that exists as it is.
Status write_setting_if_absent(sqlite3* db, std::string_view key, std::string_view value);
// Empties the value of a row that exists; makes no row.
Status blank_setting(sqlite3* db, std::string_view key);

}  // namespace brimel::store
