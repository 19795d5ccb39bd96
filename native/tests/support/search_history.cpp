/*
 * Fills two clip histories with fixed content and lists the queries to run on them. Each fill
 * function sends its SQL through run, inserts clips whose text, time, project and secret flag
 * follow from the loop index (and, in the first, a seeded generator), then deletes some by the
 * number in their id. Nothing depends on the clock or on real randomness, so two fills of equal
 * databases insert the same clips.
 */
#include "support/search_history.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "store/sqlite.hpp"

namespace brimel::test {

namespace {

constexpr int kClips = 400;

// Eighteen chosen words, then zest100 to zest139, which makes 58. The word kiwi must stay first,
// since the fill takes words[0] as its frequent word.
std::vector<std::string> vocabulary() {
    std::vector<std::string> words = {"kiwi", "kiwis",  "kiwifruit",   "kumquat",  "pear",       "plum",
                                      "fig",  "figs",   "café",        "cafe",     "cafés",      "example.com",
                                      "examples", "well-known", "apple", "apricot", "banana", "élan"};
    // More words than a prefix is searched word by word for.
    for (int i = 0; i < 40; ++i) words.push_back("zest" + std::to_string(100 + i));
    return words;
}

// ASSERT_TRUE returns from this function only: a failed statement marks the test as failed, but
// the fill that called it goes on with its next statement.
void run(sqlite3* db, const std::string& sql, const std::vector<store::SqlValue>& params = {}) {
    auto done = store::execute(db, sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error();
}

}  // namespace

void fill_search_history(sqlite3* db) {
    run(db, "INSERT OR IGNORE INTO projects VALUES ('work', 'Work', '#000000', 1, 1)");
    const std::vector<std::string> words = vocabulary();
    uint64_t seed = 20240611;
    // A linear congruential step that wraps modulo 2^64. The shift keeps the upper 31 bits,
    // because the low bits of such a generator repeat after short periods.
    const auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int i = 0; i < kClips; ++i) {
        std::string content;
        if (i % 20 == 0) {
            content = "kiwi pear";  // the same text, so the same score, at times that tie too
        } else {
            // One to twelve words. About three in ten are kiwi by the first test, and the rest are
            // picked by remainder: r = 130 gives 30, which is not below 30, so it takes words[130
            // % 58], words[14], "apple".
            for (uint64_t n = 1 + next() % 12; n > 0; --n) {
                const uint64_t r = next();
                content += (content.empty() ? "" : " ") + (r % 100 < 30 ? words[0] : words[r % words.size()]);
            }
        }
        // The test for 5 comes first, so clip 55 gets the kiwi tag and not the figs one.
        const std::string tags = i % 5 == 0 ? R"(["kiwi-tag","work"])" : i % 11 == 0 ? R"(["figs"])" : "[]";
        run(db,
            "INSERT INTO clips (id, content, content_type, project_id, tags, created_at, is_secret) "
            "VALUES (?1, ?2, 'text', ?3, ?4, ?5, ?6)",
            {"c" + std::to_string(i), content,
             i % 3 == 0 ? store::SqlValue(std::string("work")) : store::SqlValue(nullptr), tags, int64_t{i * 37 % 60},
             int64_t{i % 7 == 3}});
    }
    // A word whose every clip is gone still stands in the index's terms for a while.
    run(db, "INSERT INTO clips (id, content, content_type, tags, created_at) VALUES ('gone', 'ghostly kiwi', 'text', '[]', 7)");
    // The number comes from the id without its first letter: c26 gives 26 and is edited. 'gone'
    // leaves 'one', which casts to 0, so that clip is edited too. The edit runs before the
    // deletion, so c0 and c221 (13 * 17) are first changed and then removed.
    run(db, "UPDATE clips SET content = content || ' kiwi' WHERE CAST(substr(id, 2) AS INTEGER) % 13 = 0");
    run(db, "DELETE FROM clips WHERE id = 'gone' OR CAST(substr(id, 2) AS INTEGER) % 17 = 0");
}

const std::vector<std::string>& search_history_queries() {
    // "zest1" begins all forty generated words and "zest12" ten of them; "ghostly" stood only in
    // the deleted clip.
    static const std::vector<std::string> queries = {
        "kiwi",  "kiwis", "kiwif", "ki",    "kiw",         "kiwi pear",  "pear kiwi", "kiwi kiwi", "example.com",
        "examp", "well-known", "Café", "caf", "cafés", "é", "zest",   "zest1",     "zest12",    "kiwi zest",
        "fig",   "figs",  "work",  "kiwi-tag", "apple banana", "ghostly", "nothing",
    };
    return queries;
}

void fill_alike_history(sqlite3* db) {
    run(db, "INSERT OR IGNORE INTO projects VALUES ('work', 'Work', '#000000', 1, 1)");
    // One transaction spans the inserts and the deletion, which spares a commit for each of 3,000
    // clips. The caller must not have a transaction open, since SQLite does not nest BEGIN.
    run(db, "BEGIN");
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        std::string content = "history item number " + n + " with some words in it";
        // Times run from 100 to 1099 and repeat every 1,000 clips: 300, 1300 and 2300 all get 200.
        int64_t created_at = 100 + i * 7 % 1000;
        // The marker clips get times 0 to 49, six clips to each, so they are all older than the
        // others. The first matching branch decides the text.
        if (i < 300) {
            content = "old marker item number " + n;
            created_at = i % 50;
        } else if (i % 50 == 0) {
            content = "history item";
        } else if (i % 61 == 0) {
            content = "history item item number " + n + " with some words in it";
        } else if (i % 67 == 0) {
            content = "history item number " + n + " with some more words in it than the others have";
        }
        run(db,
            "INSERT INTO clips (id, content, content_type, project_id, tags, created_at, is_secret) "
            "VALUES (?1, ?2, 'text', ?3, '[]', ?4, ?5)",
            {"a" + n, content, i % 4 == 0 ? store::SqlValue(std::string("work")) : store::SqlValue(nullptr), created_at,
             int64_t{i % 9 == 4}});
    }
    // Takes a0, a23, a46 and so on, 14 of them among the 300 marker clips.
    run(db, "DELETE FROM clips WHERE CAST(substr(id, 2) AS INTEGER) % 23 = 0");
    run(db, "COMMIT");
}

const std::vector<std::string>& alike_history_queries() {
    static const std::vector<std::string> queries = {
        "item", "it", "hi", "history item", "number", "words it", "marker", "item marker", "old", "item than",
    };
    return queries;
}

}  // namespace brimel::test
