/*
 * Checks how settings are read from SQLite when the value column can hold something other than
 * text. A helper builds a settings table with an untyped value column and then runs the normal
 * database start on it, so a test can store a NULL, number, blob or text under a key. Each
 * table-driven test replaces the row for every case, reads it through the functions under test and
 * compares the result, often as a short string. The tests cover plain text, flags, integers, reads
 * through the shared locked state, and the presence check for the sync device id.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/database.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "support/temp_dir.hpp"
#include "util/text.hpp"

namespace brimel::store {
namespace {

using test::TempDir;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The program's start on a file whose settings table an older version made without a type for
// its values: kept as it is, it lets a row hold a NULL, a number or bytes besides text.
Connection start_on_untyped_settings(const std::filesystem::path& path) {
    {
        sqlite3* raw = nullptr;
        // The checks here are EXPECT because the ASSERT macros return without a value, which a
        // function returning a Connection does not allow.
        EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        Connection old(raw);
        // Without a declared type SQLite applies no conversion to value, so 42 stays an integer
        // and X'00' a blob. A TEXT column would turn 42 into '42' and the error cases could not
        // arise.
        EXPECT_TRUE(exec_batch(old, "CREATE TABLE settings (key TEXT PRIMARY KEY, value)"));
    }
    auto conn = init_database_at(path);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : Connection();
}

// `literal` is the value as SQL ("NULL", "42", "X'00'", "'text'"); none leaves no row.
void put(sqlite3* db, const std::string& key, const char* literal) {
    // Deleting first lets a test reuse one key without breaking the primary key, and makes a null
    // literal mean no row. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(execute(db, "DELETE FROM settings WHERE key = ?1", {key}));
    if (!literal) return;
    // The value is pasted in as SQL because the literal's form decides the stored type: 42 and
    // '42' must give different rows. The key stays bound, so it may contain quotes.
    ASSERT_TRUE(execute(db, "INSERT INTO settings (key, value) VALUES (?1, " + std::string(literal) + ")", {key}));
}

// Folds the three outcomes of a read into one comparable string. The prefix keeps an empty text
// apart from a missing row: '' gives "text: ", no row gives "none".
template <class T>
std::string describe(const Result<std::optional<T>>& read) {
    if (!read) return "error: " + read.error();
    if (!*read) return "none";
    if constexpr (std::is_same_v<T, bool>) return **read ? "on" : "off";
    else return "text: " + **read;
}

class SettingsRead : public testing::Test {
protected:
    // Must stay declared before conn, whose initializer uses its path; members are also destroyed
    // in reverse, so the connection goes before the directory.
    TempDir dir;
    Connection conn = start_on_untyped_settings(dir.path() / "brimel.db");
};

TEST_F(SettingsRead, TextIsTheRowsTextNoneWithoutARowAndAnErrorForAnyOtherValue) {
    struct Case {
        const char* stored;
        std::string read;
    };
    const Case cases[] = {
        {nullptr, "none"},
        {"NULL", "error: Invalid column type Null at index: 0, expected Text"},
        {"42", "error: Invalid column type Integer at index: 0, expected Text"},
        {"4.5", "error: Invalid column type Real at index: 0, expected Text"},
        {"X'00FF'", "error: Invalid column type Blob at index: 0, expected Text"},
        {"''", "text: "},
        {"' true '", "text:  true "},
        {"'42'", "text: 42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<no row>");
        put(conn, "probe", c.stored);
        EXPECT_EQ(describe(read_setting_text(conn, "probe")), c.read);
    }
}

TEST_F(SettingsRead, TheKeyIsMatchedAsItIsNeverAsSql) {
    put(conn, "it's", "'quoted'");
    EXPECT_EQ(describe(read_setting_text(conn, "it's")), "text: quoted");
    // Pasted into the statement, this key would match every row.
    EXPECT_EQ(describe(read_setting_text(conn, "x' OR key <> '")), "none");
    // Key matching is case sensitive, so the row stored as it's is not found.
    EXPECT_EQ(describe(read_setting_text(conn, "IT'S")), "none");
}

TEST_F(SettingsRead, FlagsFollowTheirRuleAndMissingStandsForWhatCannotBeRead) {
    struct Case {
        const char* stored;
        std::string exactly_true;
        std::string not_empty;
    };
    const std::string null_error = "error: Invalid column type Null at index: 0, expected Text";
    // The rules differ on values that are not text: 1 and X'00' are an error for exactly_true but
    // on for not_empty. NULL is an error for both.
    const Case cases[] = {
        {nullptr, "none", "none"},
        {"NULL", null_error, null_error},
        {"1", "error: Invalid column type Integer at index: 0, expected Text", "on"},
        {"X'00'", "error: Invalid column type Blob at index: 0, expected Text", "on"},
        {"''", "off", "off"},
        {"'true'", "on", "on"},
        {"'false'", "off", "on"},
        {"'TRUE'", "off", "on"},
        {"'1'", "off", "on"},
        {"' true'", "off", "on"},
        {"'yes'", "off", "on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<no row>");
        put(conn, "probe", c.stored);
        for (auto [rule, expected] : {std::pair{FlagRule::exactly_true, c.exactly_true},
                                      std::pair{FlagRule::not_empty, c.not_empty}}) {
            SCOPED_TRACE(rule == FlagRule::exactly_true ? "exactly_true" : "not_empty");
            EXPECT_EQ(describe(read_setting_flag(conn, "probe", rule)), expected);
            const bool readable = expected == "on" || expected == "off";
            // Running both defaults tells a fallback from a real answer. A stored 1 under
            // exactly_true must return false, then true, while 'false' must return false both
            // times.
            for (bool when_missing : {false, true}) {
                EXPECT_EQ(read_setting_flag(conn, "probe", rule, when_missing),
                          readable ? expected == "on" : when_missing);
            }
        }
    }
}

TEST_F(SettingsRead, NumbersComeFromTextsTheRuleTakesOtherwiseTheFallback) {
    // A rule with a number for every text, as a setting with a default of its own has.
    const IntRule length = [](std::string_view text) -> std::optional<int64_t> {
        return static_cast<int64_t>(text.size());
    };
    struct Case {
        const char* stored;
        int64_t signed_decimal;
        int64_t by_length;
    };
    // No text here is seven characters long, so a 7 in by_length can only be the fallback. The
    // empty text gives 0, which shows that it does reach the rule. The 19-digit texts straddle the
    // int64_t maximum: one more than kMax is refused by the decimal rule and falls back to 7.
    const Case cases[] = {
        {nullptr, 7, 7},
        {"NULL", 7, 7},
        {"42", 7, 7},  // a number not stored as text is not read
        {"X'3432'", 7, 7},
        {"''", 7, 0},
        {"'42'", 42, 2},
        {"'+42'", 42, 3},
        {"'-42'", -42, 3},
        {"'+-4'", 7, 3},
        {"' 42'", 7, 3},
        {"'42 '", 7, 3},
        {"'4.5'", 7, 3},
        {"'9223372036854775807'", kMax, 19},
        {"'9223372036854775808'", 7, 19},
        {"'-9223372036854775808'", kMin, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<no row>");
        put(conn, "probe", c.stored);
        EXPECT_EQ(read_setting_int(conn, "probe", parse_signed_decimal, 7), c.signed_decimal);
        EXPECT_EQ(read_setting_int(conn, "probe", length, 7), c.by_length);
    }
}

TEST_F(SettingsRead, AFailedReadIsTheErrorForTextAndTheCallersDefaultOtherwise) {
    put(conn, "probe", "'true'");
    put(conn, "number", "'5'");
    // Renaming makes every later read fail although the rows still exist. Their values would give
    // true and 5, so the false and 7 expected below can only be the defaults.
    ASSERT_TRUE(exec_batch(conn, "ALTER TABLE settings RENAME TO old_settings"));
    EXPECT_EQ(describe(read_setting_text(conn, "probe")), "error: no such table: settings");
    EXPECT_EQ(describe(read_setting_flag(conn, "probe", FlagRule::exactly_true)), "error: no such table: settings");
    EXPECT_FALSE(read_setting_flag(conn, "probe", FlagRule::exactly_true, false));
    EXPECT_EQ(read_setting_int(conn, "number", parse_signed_decimal, 7), 7);
}

TEST(SettingsReadUnderTheLock, APoisonedLockAnswersItsOwnValueWhateverTheRowHolds) {
    struct Case {
        bool poisoned;
        const char* flag;     // as SQL; none: no row
        const char* number;   // as SQL; none: no row
        bool flag_read;       // when missing: on; when poisoned: off
        int64_t number_read;  // fallback 7; when poisoned 9
    };
    // The missing and poisoned answers differ, true against false and 7 against 9, so each result
    // shows which path was taken. In the last case readable values are stored and still must not
    // be returned.
    const Case cases[] = {
        {false, nullptr, nullptr, true, 7},
        {false, "'false'", "'5'", false, 5},
        {false, "'true'", "'x'", true, 7},
        {true, nullptr, nullptr, false, 9},
        {true, "'true'", "'5'", false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.poisoned << " " << (c.flag ? c.flag : "<no row>"));
        TempDir dir;
        DbState state(start_on_untyped_settings(dir.path() / "brimel.db"));
        {
            // The block ends the hold on the database before the reads below, which go through
            // state themselves.
            auto db = state.lock_even_if_poisoned();
            put(db->get(), "flag", c.flag);
            put(db->get(), "number", c.number);
        }
        if (c.poisoned) state.mark_poisoned();
        EXPECT_EQ(read_setting_flag(state, "flag", FlagRule::exactly_true, /*when_missing=*/true,
                                    /*when_poisoned=*/false),
                  c.flag_read);
        EXPECT_EQ(read_setting_int(state, "number", parse_signed_decimal, 7, /*when_poisoned=*/9), c.number_read);
    }
}

TEST(SyncDevicePresence, AnyValueButTheEmptyTextIsADeviceIdAndNoRowIsAnError) {
    TempDir dir;
    Connection conn = start_on_untyped_settings(dir.path() / "brimel.db");
    struct Case {
        const char* stored;
        std::string present;
    };
    // Unlike a text read, this check reports a missing row as an error instead of none, and
    // accepts a blob or the number 0 as present.
    const Case cases[] = {
        {"'device-1'", "yes"},
        {"''", "no"},
        {"X'00'", "yes"},
        {"0", "yes"},
        {"NULL", "error: Invalid column type Null at index: 0, expected Text"},
        {nullptr, std::string("error: ") + kNoRowsText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<no row>");
        put(conn, "sync_device_id", c.stored);
        auto present = sync_device_id_present(conn);
        EXPECT_EQ(present ? (*present ? "yes" : "no") : "error: " + present.error(), c.present);
    }
}

}  // namespace
}  // namespace brimel::store
