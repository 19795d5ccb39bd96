/*
 * These tests put clips into databases and compare the ids a search answers, and their order, with
 * lists worked out by hand or with FTS5's own ORDER BY. Clip rows are written with plain SQL, and
 * triggers on clips carry them into clips_fts, which the search reads. Query words become prefix
 * terms; matches are ordered by score, then newest time, then rowid, and at most fifty are
 * answered. The FtsMigration tests open the same file more than once, since a start is when the
 * index is rebuilt, refilled or left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/database.hpp"
#include "store/search.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "support/query_plan.hpp"
#include "support/search_history.hpp"
#include "support/temp_dir.hpp"

namespace brimel::store {
namespace {

using test::FakeApp;
using test::TempDir;

void run(sqlite3* db, const std::string& sql) {
    auto st = exec_batch(db, sql.c_str());
    ASSERT_TRUE(st) << sql << ": " << st.error();
}

// An absent project is bound as NULL rather than as an empty text. No index row is written here:
// the triggers on clips do that, so a test that adds a clip also runs the insert trigger.
void add_clip(sqlite3* db, const std::string& id, const std::string& content, int64_t created_at,
              const std::string& tags = "[]", const std::optional<std::string>& project = std::nullopt) {
    auto st = execute(db,
                      "INSERT INTO clips (id, content, content_type, project_id, tags, created_at) "
                      "VALUES (?1, ?2, 'text', ?3, ?4, ?5)",
                      {id, content, project ? SqlValue(*project) : SqlValue(nullptr), tags, created_at});
    ASSERT_TRUE(st) << st.error();
}

// After a failed query the answer is -1, which no COUNT can give, so the caller's comparison fails
// as well.
int64_t count(sqlite3* db, const std::string& sql) {
    auto n = query_single_value<int64_t>(db, sql);
    EXPECT_TRUE(n) << sql << ": " << n.error();
    return n.value_or(-1);
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = FakeApp::create();
        db_ = app_->raw_db();
    }
    // The ids of the answer, in answer order.
    std::vector<std::string> search(const std::string& query,
                                    const std::optional<std::string>& project = std::nullopt) {
        // A failed search is reported and then looks like an empty answer, so tests about errors
        // or about success with no clips call search_clips themselves.
        auto clips = search_clips(db_, query, project);
        EXPECT_TRUE(clips) << "'" << query << "': " << clips.error();
        std::vector<std::string> ids;
        for (const auto& c : clips.value_or(std::vector<Clip>{})) ids.push_back(c.id);
        return ids;
    }
    std::set<std::string> found(const std::string& query) {
        auto ids = search(query);
        return {ids.begin(), ids.end()};
    }
    std::unique_ptr<FakeApp> app_;
    sqlite3* db_ = nullptr;
};

using Ids = std::set<std::string>;

TEST_F(SearchTest, PrefixesWithCaseAndDiacriticsFolded) {
    add_clip(db_, "accent", "Un Café au lait", 1);
    add_clip(db_, "plain", "black cafe please", 2);
    add_clip(db_, "other", "green tea", 3);
    struct Case {
        std::string query;
        Ids expected;
    };
    // Each word of a query is a prefix, and all of them must match the same clip. "caf te" finds
    // nothing because caf is in two clips and te only in the third; "cafés" finds nothing because
    // the query word is longer than the stored one.
    const std::vector<Case> cases = {
        {"caf", {"accent", "plain"}},
        {"Café", {"accent", "plain"}},
        {"cafe", {"accent", "plain"}},
        {"CAFÉ LAIT", {"accent"}},
        {"caf te", {}},
        {"gre te", {"other"}},
        {"cafés", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.query), c.expected) << c.query;
}

TEST_F(SearchTest, BestMatchFirstThenNewestFirst) {
    // One apple in seven words scores below one in three, and three in three scores best, so the
    // newest clip comes last: time decides only between the twins, whose scores are equal.
    add_clip(db_, "diluted", "apple banana cherry date elderberry fig grape", 100);
    add_clip(db_, "dense", "apple apple apple", 50);
    add_clip(db_, "twin-old", "apple pie recipe", 10);
    add_clip(db_, "twin-new", "apple pie recipe", 20);
    EXPECT_EQ(search("apple"), (std::vector<std::string>{"dense", "twin-new", "twin-old", "diluted"}));
}

// Three scores: two "kiwi" in three words beats one in three, which beats one in four. Inserted
// out of order, so neither the rowid nor the id order is the answer's.
TEST_F(SearchTest, ExactOrderWithTiesInScoreAndInTimeWithAndWithoutAProject) {
    run(db_, "INSERT INTO projects VALUES ('work', 'Work', '#000000', 1, 1)");
    const std::optional<std::string> work = "work";
    add_clip(db_, "c1", "kiwi pear plum fig", 400, "[]", work);
    add_clip(db_, "b3", "kiwi pear plum", 300);
    add_clip(db_, "a1", "kiwi kiwi pear", 100, "[]", work);
    add_clip(db_, "b2", "kiwi pear plum", 50, "[]", work);
    add_clip(db_, "a2", "kiwi kiwi pear", 300);
    add_clip(db_, "none", "pear only", 500, "[]", work);
    add_clip(db_, "b1", "kiwi pear plum", 300);  // a full tie with b3: the earlier row first
    add_clip(db_, "a3", "kiwi kiwi pear", 200, "[]", work);
    // Within the best score the times 300, 200, 100 give a2, a3, a1. In the next, b3 and b1 share
    // 300 and b3 has the lower rowid, although b1 comes first by id; b2 at 50 follows.
    EXPECT_EQ(search("kiwi"), (std::vector<std::string>{"a2", "a3", "a1", "b3", "b1", "b2", "c1"}));
    EXPECT_EQ(search("kiwi", work), (std::vector<std::string>{"a3", "a1", "b2", "c1"}));
    EXPECT_EQ(search("kiwi", std::string("inbox")), std::vector<std::string>{});
}

// The 50th place falls inside a group of equal scores: the newest of that group fill it, in the
// project as in the whole history, exactly as the join of every match to its clip orders them.
TEST_F(SearchTest, TheBoundaryKeepsTheNewestOfTheTiedScore) {
    run(db_, "INSERT INTO projects VALUES ('work', 'Work', '#000000', 1, 1)");
    const char* kGroups[] = {"kiwi kiwi pear", "kiwi pear plum", "kiwi pear plum fig"};
    // Forty clips fall in each group. Over the whole history the best group takes 40 places and
    // the second has 40 clips for the last 10; in the project, which holds the 60 even ones, two
    // groups of 20 are taken whole and the third has 20 clips for the last 10.
    for (int i = 0; i < 120; ++i) {
        // 37 is prime to 120: every clip has a time of its own, in no order of insertion.
        add_clip(db_, "c" + std::to_string(i), kGroups[i % 3], (i * 37 % 120) * 10, "[]",
                 i % 2 ? std::nullopt : std::optional<std::string>("work"));
    }
    // Newest of all, since the others end at 1190, yet without the word: a step that picked by
    // time before matching would let it in.
    add_clip(db_, "other", "pear plum", 5000);
    for (const auto& project : {std::optional<std::string>(), std::optional<std::string>("work")}) {
        SCOPED_TRACE(project.value_or("(all)"));
        const std::string in_project = project ? " AND c.project_id = ?2" : "";
        std::vector<SqlValue> params = {std::string(R"("kiwi"*)")};
        if (project) params.push_back(*project);
        // The join goes by clip_id and needs no rowid at the end of its order, because no two
        // matching clips share a time. The size check below makes sure the limit really cuts, as
        // 120 and 60 clips match.
        auto joined = query_list<std::string>(
            db_,
            "SELECT c.id FROM clips c INNER JOIN clips_fts fts ON c.id = fts.clip_id WHERE clips_fts MATCH ?1" +
                in_project + " ORDER BY bm25(clips_fts), c.created_at DESC LIMIT 50",
            params, [](const Statement& row) { return row.text(0); });
        ASSERT_TRUE(joined) << joined.error();
        ASSERT_EQ(joined->size(), 50u);
        EXPECT_EQ(search("kiwi", project), *joined);
    }
}

// The ranking reads the index its own way (a word's terms one by one, the lengths in one pass,
// bm25 in its own code, the newest of many equal scores from the clips' time index): its order
// must be FTS5's own ORDER BY, ties and filters included, for every kind of query, whole and cut
// at the limit.
void expect_fts5_order(sqlite3* db, const std::vector<std::string>& queries) {
    for (const std::string& query : queries) {
        for (const std::optional<std::string>& project : {std::optional<std::string>(), std::optional<std::string>("work")}) {
            for (bool secrets : {true, false}) {
                SCOPED_TRACE("'" + query + "' in " + project.value_or("(all)") + (secrets ? "" : " without secrets"));
                // A query without a usable word has no expression and would stop the check here,
                // so the lists passed in must hold searchable queries.
                const auto expression = build_fts_query(query);
                ASSERT_TRUE(expression);
                std::vector<SqlValue> params = {*expression};
                if (project) params.push_back(*project);
                // Read once without a limit; a cut answer must then equal the first rows of this
                // list. The rowid as last key makes the order total, so there is a single right
                // answer for equal scores and times.
                auto reference = query_list<int64_t>(
                    db,
                    std::string("SELECT c.rowid FROM clips_fts f JOIN clips c ON c.rowid = f.rowid WHERE clips_fts MATCH ?1") +
                        (project ? " AND c.project_id = ?2" : "") + (secrets ? "" : " AND c.is_secret = 0") +
                        " ORDER BY bm25(clips_fts), c.created_at DESC, c.rowid",
                    params, [](const Statement& row) { return row.int64(0); });
                ASSERT_TRUE(reference) << reference.error();
                for (int64_t limit : {int64_t{-1}, int64_t{50}, int64_t{3}, int64_t{1}}) {
                    auto ranked = rank_matches(db, fts_terms(query), {.project_id = project, .secrets = secrets}, limit);
                    ASSERT_TRUE(ranked) << ranked.error();
                    // A limit of -1 asks for all matches. With 12 matches and a limit of 50 the 12
                    // are wanted, with a limit of 3 the first three.
                    const size_t wanted = limit < 0 ? reference->size() : std::min<size_t>(limit, reference->size());
                    EXPECT_EQ(*ranked, std::vector<int64_t>(reference->begin(), reference->begin() + wanted)) << limit;
                }
            }
        }
    }
}

TEST_F(SearchTest, RankingIsTheOrderOfBm25ThenNewestThenRowid) {
    test::fill_search_history(db_);
    expect_fts5_order(db_, test::search_history_queries());
}

TEST_F(SearchTest, RankingOfManyEqualScoresIsTheOrderOfBm25ThenNewestThenRowid) {
    test::fill_alike_history(db_);
    expect_fts5_order(db_, test::alike_history_queries());
}

// The newest of many equal scores are read from the time index in its own order: a sort of
// every clip would cost more than the search.
TEST_F(SearchTest, NewestClipsAreReadInTheTimeIndexOrder) {
    for (const char* sql : {"SELECT rowid FROM clips ORDER BY created_at DESC, rowid",
                            "SELECT rowid FROM clips WHERE is_secret = 0 ORDER BY created_at DESC, rowid"}) {
        auto plan = test::query_plan(db_, sql);
        ASSERT_TRUE(plan) << plan.error();
        std::string steps;
        for (const auto& step : *plan) steps += step + "; ";
        // SQLite names a TEMP B-TREE in its plan when it has to sort. Both keys must come from the
        // index: equal times are to be read by rising rowid, and an ascending index walked
        // backwards would give falling rowids and need a sort.
        EXPECT_NE(steps.find("idx_clips_created"), std::string::npos) << steps;
        EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
    }
}

TEST_F(SearchTest, TagsAreSearchable) {
    add_clip(db_, "shot", "images/shot.png", 1, R"(["screenshot","work"])");
    add_clip(db_, "text", "no tags here", 2);
    EXPECT_EQ(found("screen"), Ids{"shot"});
    // One word is in the tags and the other in the content, so the words of a query need not share
    // a column.
    EXPECT_EQ(found("work images"), Ids{"shot"});
}

TEST_F(SearchTest, IndexFollowsInsertEditAndDelete) {
    add_clip(db_, "c1", "original wording", 1);
    EXPECT_EQ(search("orig"), std::vector<std::string>{"c1"});

    run(db_, "UPDATE clips SET content = 'revised text' WHERE id = 'c1'");
    EXPECT_EQ(search("orig"), std::vector<std::string>{});
    EXPECT_EQ(search("revis"), std::vector<std::string>{"c1"});

    // The tags are indexed as their JSON text; the tokenizer splits at brackets, quotes and the
    // hyphen, which makes later a word of its own.
    run(db_, "UPDATE clips SET tags = '[\"starred-later\"]' WHERE id = 'c1'");
    EXPECT_EQ(search("later"), std::vector<std::string>{"c1"});

    // Changes that touch neither content nor tags leave the one index row alone.
    run(db_, "UPDATE clips SET is_starred = 1, summary = 'sum', project_id = 'inbox' WHERE id = 'c1'");
    EXPECT_EQ(search("revis"), std::vector<std::string>{"c1"});
    EXPECT_EQ(count(db_, "SELECT COUNT(*) FROM clips_fts"), 1);

    run(db_, "DELETE FROM clips WHERE id = 'c1'");
    EXPECT_EQ(search("revis"), std::vector<std::string>{});
    EXPECT_EQ(count(db_, "SELECT COUNT(*) FROM clips_fts"), 0);
}

TEST_F(SearchTest, ReplacedClipLeavesNoStaleIndexRow) {
    add_clip(db_, "c1", "before replacement", 1);
    add_clip(db_, "c2", "before as well", 2);
    // REPLACE deletes the old row first, and SQLite fires delete triggers for such rows only with
    // recursive_triggers on. Without that, or some other removal, the words of the old c1 would
    // stay in the index and the count below would be 3.
    run(db_, "INSERT OR REPLACE INTO clips (id, content, content_type, tags, created_at) "
             "VALUES ('c1', 'after replacement', 'text', '[]', 3)");
    EXPECT_EQ(search("before"), std::vector<std::string>{"c2"});
    EXPECT_EQ(search("replacement"), std::vector<std::string>{"c1"});
    EXPECT_EQ(count(db_, "SELECT COUNT(*) FROM clips_fts"), 2);

    // An ignored insert keeps the existing clip's index row.
    run(db_, "INSERT OR IGNORE INTO clips (id, content, content_type, tags, created_at) "
             "VALUES ('c1', 'ignored words', 'text', '[]', 4)");
    EXPECT_EQ(search("replacement"), std::vector<std::string>{"c1"});
    EXPECT_EQ(search("ignored"), std::vector<std::string>{});
}

// An index row that outlived its clip must not keep a new clip under the same rowid out of the
// history, nor out of the index.
TEST_F(SearchTest, AnIndexRowLeftUnderTheRowidOfANewClipIsReplaced) {
    run(db_, "INSERT INTO clips_fts (rowid, clip_id, content, tags) VALUES (7, 'gone', 'phantom words', '[]')");
    run(db_, "INSERT INTO clips (rowid, id, content, content_type, tags, created_at) "
             "VALUES (7, 'c7', 'fresh words', 'text', '[]', 1)");
    EXPECT_EQ(search("phantom"), std::vector<std::string>{});
    EXPECT_EQ(search("fresh"), std::vector<std::string>{"c7"});
    EXPECT_EQ(count(db_, "SELECT COUNT(*) FROM clips_fts"), 1);
}

TEST_F(SearchTest, ProjectFilter) {
    run(db_, "INSERT INTO projects VALUES ('work', 'Work', '#000000', 1, 1), ('empty', 'Empty', '#000000', 1, 1)");
    add_clip(db_, "in-inbox", "shared word", 1, "[]", "inbox");
    add_clip(db_, "in-work", "shared word", 2, "[]", "work");
    add_clip(db_, "loose", "shared word", 3);
    // A project without clips and an id no project has both give an empty answer, not an error.
    // Without a filter, clips that belong to no project are found too.
    EXPECT_EQ(search("shared", std::string("empty")), std::vector<std::string>{});
    EXPECT_EQ(search("shared", std::string("unknown")), std::vector<std::string>{});
    EXPECT_EQ(search("shared", std::string("work")), std::vector<std::string>{"in-work"});
    EXPECT_EQ(search("shared"), (std::vector<std::string>{"loose", "in-work", "in-inbox"}));
}

TEST_F(SearchTest, QueriesWithoutUsableWordsAnswerEmpty) {
    add_clip(db_, "c1", "a b c x y z", 1);
    // The clip holds these very letters, so a one-letter word that slipped through would find it.
    // "a) (b" leaves a and b once the brackets are gone, both too short. The answer is a success
    // with no clips.
    for (const std::string q : {"", "   ", "\t\n", "\u3000\u00a0", "a", "a b c", "() * : ~", "a) (b"}) {
        auto clips = search_clips(db_, q, std::nullopt);
        ASSERT_TRUE(clips) << "'" << q << "': " << clips.error();
        EXPECT_TRUE(clips->empty()) << "'" << q << "'";
    }
}

TEST_F(SearchTest, PunctuatedWordsAndOperatorWordsAreLiteralText) {
    add_clip(db_, "url", "see example.com for details", 1);
    add_clip(db_, "reversed", "com then example", 2);
    add_clip(db_, "mail", "write to bob@example.org soon", 3);
    add_clip(db_, "hyphen", "a well-known fact", 4);
    add_clip(db_, "and", "cats AND dogs", 5);
    add_clip(db_, "or", "this OR that", 6);
    add_clip(db_, "not", "NOT me", 7);
    add_clip(db_, "plus", "c++ templates", 8);
    struct Case {
        std::string query;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"example.com", {"url"}},               // the words in this order
        {"example com", {"url", "reversed"}},   // both words anywhere
        {"bob@example.org", {"mail"}},
        {"bob@exa", {"mail"}},
        {"well-known", {"hyphen"}},
        {"well-kn fact", {"hyphen"}},
        {"AND", {"and"}},
        {"OR", {"or", "mail"}},                 // a prefix: "org" starts with it
        {"NOT", {"not"}},
        {"cats AND", {"and"}},
        {"c++ templ", {"plus"}},
        {"example.com -- details", {"url"}},    // a word of separators alone does not empty the search
        {"\u00ab example \u00bb \u2026", {"url", "reversed", "mail"}},
        {"\"example\" 'com'", {"url", "reversed"}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.query), c.expected) << c.query;
}

TEST_F(SearchTest, AnswersAtMostFifty) {
    for (int i = 0; i < 60; ++i) add_clip(db_, "c" + std::to_string(i), "common text " + std::to_string(i), i);
    EXPECT_EQ(search("common").size(), 50u);
    // Were "5" kept, it would match 5 and 50 to 59, eleven clips; dropped, it leaves all 60 to the
    // word common, cut to 50.
    EXPECT_EQ(search("common 5").size(), 50u);  // "5" is one byte and dropped
    EXPECT_EQ(search("common 59"), std::vector<std::string>{"c59"});
}

TEST_F(SearchTest, MissingIndexAnswersTheDatabaseError) {
    add_clip(db_, "c1", "words", 1);
    run(db_, "DROP TRIGGER clips_fts_ai; DROP TRIGGER clips_fts_ad; DROP TRIGGER clips_fts_au; DROP TABLE clips_fts;");
    auto clips = search_clips(db_, "words", std::nullopt);
    ASSERT_FALSE(clips);
    EXPECT_EQ(clips.error(), "no such table: clips_fts");
}

TEST(BuildFtsQuery, Cases) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Syntax characters are taken out without leaving a gap, so wor(ld becomes world and NEAR(a b)
    // gives NEARa, its b being dropped as a single byte. The length is counted in bytes: é has two
    // in UTF-8 and stays, a has one and goes. Spaces beyond ASCII part words as well.
    const std::vector<Case> cases = {
        {"hello wor(ld", R"("hello"* AND "world"*)"},
        {"  hello   world  ", R"("hello"* AND "world"*)"},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"a b c", std::nullopt},
        {"()*:[]^{}~\"'", std::nullopt},
        {"(a) [b]", std::nullopt},
        {"a", std::nullopt},
        {"é", R"("é"*)"},
        {"ab", R"("ab"*)"},
        {"x hi", R"("hi"*)"},
        {"hello\u00a0world", R"("hello"* AND "world"*)"},
        {"hello\u3000world", R"("hello"* AND "world"*)"},
        {"\u2003hello\u2028\u202f", R"("hello"*)"},
        {"caf\u00e9\u205fth\u00e9", R"("café"* AND "thé"*)"},
        {"example.com", R"("example.com"*)"},
        {"bob@example.org", R"("bob@example.org"*)"},
        {"well-known", R"("well-known"*)"},
        {"AND OR NOT", R"("AND"* AND "OR"* AND "NOT"*)"},
        {"NEAR(a b)", R"("NEARa"*)"},
        {"it's", R"("its"*)"},
        {"\"quoted phrase\"", R"("quoted"* AND "phrase"*)"},
        {"c++ a/b x,y", R"("c++"* AND "a/b"* AND "x,y"*)"},
        {"-- hello ..", R"("hello"*)"},
        {"col:value ^start", R"("colvalue"* AND "start"*)"},
        // Words of punctuation or symbols outside ASCII hold no word either.
        {"hello \u2014", R"("hello"*)"},
        {"\u00ab bonjour \u00bb", R"("bonjour"*)"},
        {"\u2026", std::nullopt},
        {"\u2014\u2014 \u20ac\u00a7 \u00bf?", std::nullopt},
        {"\u00bfqu\u00e9?", "\"\u00bfqu\u00e9?\"*"},
        {"\u0661\u0662", "\"\u0661\u0662\"*"},   // Arabic-Indic digits
        {"\u65e5\u672c", "\"\u65e5\u672c\"*"},   // ideographs
    };
    // Every expression must also be one FTS5 accepts.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    Connection db(raw);
    // The table has no rows, so the count says nothing; what is tested is that MATCH parses the
    // expression instead of failing.
    run(db, "CREATE VIRTUAL TABLE t USING fts5(clip_id UNINDEXED, content, tags, tokenize='unicode61')");
    for (const auto& c : cases) {
        auto got = build_fts_query(c.text);
        EXPECT_EQ(got, c.expected) << "'" << c.text << "'";
        if (got) {
            auto n = query_single_value<int64_t>(db, "SELECT COUNT(*) FROM t WHERE t MATCH ?1", {*got});
            EXPECT_TRUE(n) << *got << ": " << n.error();
        }
    }
}

TEST(SanitizeFtsTerm, RemovesExactlyTheTwelveSyntaxCharacters) {
    EXPECT_EQ(sanitize_fts_term("\"'()*:[]^{}~"), "");
    // Each of the twelve stands between two letters here, which then join: removal puts no space
    // in its place and so does not make two words of one.
    EXPECT_EQ(sanitize_fts_term("a\"b'c(d)e*f:g[h]i^j{k}l~m"), "abcdefghijklm");
    EXPECT_EQ(sanitize_fts_term("-.@/,+!?#$%&;<=>\\_`|"), "-.@/,+!?#$%&;<=>\\_`|");
    EXPECT_EQ(sanitize_fts_term("Café"), "Café");
}

// Start-up migration of the index, across two starts on the same file.
class FtsMigration : public ::testing::Test {
protected:
    // Opens the same file on every call, so a test closes the earlier connection first by ending
    // its block; the next call then meets what was left on disk.
    Connection start() {
        auto conn = init_database_at(dir_.path() / "brimel.db");
        EXPECT_TRUE(conn) << conn.error();
        return conn ? std::move(*conn) : Connection();
    }
    TempDir dir_;
};

TEST_F(FtsMigration, VersionDecidesBetweenRebuildAndKeep) {
    struct Case {
        std::optional<std::string> version;  // nullopt: no settings row
        bool rebuilt;
    };
    // The value is read as a whole number and compared with 3. Spaces, letters, an empty text or a
    // number too large for 64 bits count as unreadable and lead to a rebuild, as do 1, 2 and -3;
    // "+3" and "003" read as 3, and a higher 4 is kept.
    const std::vector<Case> cases = {
        {std::nullopt, true}, {"1", true},  {"2", true},   {"abc", true},   {"", true},
        {" 3", true},         {"3 ", true}, {"-3", true},  {"99999999999999999999", true},
        {"3", false},         {"+3", false}, {"4", false}, {"003", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        TempDir dir;
        const auto path = dir.path() / "brimel.db";
        {
            auto conn = init_database_at(path);
            ASSERT_TRUE(conn) << conn.error();
            add_clip(*conn, "c1", "real words", 1);
            add_clip(*conn, "c2", "more words", 2);
            // A row the triggers never made: a rebuild drops it, a kept index still holds it.
            run(*conn, "INSERT INTO clips_fts (clip_id, content, tags) VALUES ('ghost', 'phantom', '[]')");
            if (c.version) {
                ASSERT_TRUE(execute(*conn, "UPDATE settings SET value = ?1 WHERE key = 'fts_schema_version'",
                                    {*c.version}));
            } else {
                run(*conn, "DELETE FROM settings WHERE key = 'fts_schema_version'");
            }
        }
        auto conn = init_database_at(path);
        ASSERT_TRUE(conn) << conn.error();
        EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM clips_fts WHERE clip_id = 'ghost'"), c.rebuilt ? 0 : 1);
        EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'words'"), 2);
        // A rebuild writes 3; a kept index leaves the setting as it was, so "003" is not tidied
        // and 4 is not lowered.
        EXPECT_EQ(read_setting_text(*conn, "fts_schema_version").value_or(std::nullopt),
                  c.rebuilt ? std::string("3") : c.version);
        EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'clips_fts_a_'"),
                  3);
    }
}

// The file as the previous version left it: an index with rowids of its own, found by clip_id.
constexpr const char* kVersion2File = R"sql(
CREATE TABLE clips (id TEXT PRIMARY KEY, content TEXT NOT NULL, content_type TEXT NOT NULL,
    project_id TEXT REFERENCES projects(id) ON DELETE SET NULL, source_app TEXT, source_url TEXT,
    tags TEXT NOT NULL DEFAULT '[]', is_starred INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
    expires_at INTEGER, is_secret INTEGER NOT NULL DEFAULT 0, summary TEXT);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO settings VALUES ('fts_schema_version', '2');
CREATE VIRTUAL TABLE clips_fts USING fts5(clip_id UNINDEXED, content, tags, tokenize='unicode61');
CREATE TRIGGER clips_fts_ai AFTER INSERT ON clips BEGIN
    INSERT INTO clips_fts (clip_id, content, tags) VALUES (new.id, new.content, new.tags);
END;
CREATE TRIGGER clips_fts_ad AFTER DELETE ON clips BEGIN
    DELETE FROM clips_fts WHERE clip_id = old.id;
END;
CREATE TRIGGER clips_fts_au AFTER UPDATE OF content, tags ON clips BEGIN
    DELETE FROM clips_fts WHERE clip_id = old.id;
    INSERT INTO clips_fts (clip_id, content, tags) VALUES (new.id, new.content, new.tags);
END;
INSERT INTO clips (id, content, content_type, tags, created_at) VALUES
    ('first', 'alpha beta', 'text', '[]', 1),
    ('edited', 'draft words', 'text', '["note"]', 2),
    ('removed', 'alpha gone', 'text', '[]', 3),
    ('last', 'beta gamma', 'text', '["note"]', 4);
DELETE FROM clips WHERE id = 'removed';
-- The edit gives the clip a new index row, with a rowid that is no longer the clip's.
UPDATE clips SET content = 'alpha final words' WHERE id = 'edited';
)sql";

TEST_F(FtsMigration, AVersion2FileIsRebuiltKeyedByTheClipsRowid) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir_.path() / "brimel.db").c_str(), &raw), SQLITE_OK);
        Connection old(raw);
        run(old, kVersion2File);
        // The clips have rowids 1 to 4, and so had their index rows at first. The deletion takes 3
        // away, and the edit removes index row 2 and adds one at 5, so only first and last still
        // agree.
        ASSERT_EQ(count(old, "SELECT COUNT(*) FROM clips c JOIN clips_fts f ON f.rowid = c.rowid AND f.clip_id = c.id"),
                  2);
    }
    Connection conn = start();
    EXPECT_EQ(read_setting_text(conn, "fts_schema_version").value_or(std::nullopt), "3");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips c JOIN clips_fts f ON f.rowid = c.rowid AND f.clip_id = c.id"),
              3);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 3);
    const auto ids = [&](const std::string& query) {
        auto clips = search_clips(conn, query, std::nullopt);
        EXPECT_TRUE(clips) << clips.error();
        std::set<std::string> out;
        for (const auto& c : clips.value_or(std::vector<Clip>{})) out.insert(c.id);
        return out;
    };
    EXPECT_EQ(ids("alpha"), (Ids{"first", "edited"}));
    EXPECT_EQ(ids("note"), (Ids{"edited", "last"}));
    EXPECT_EQ(ids("draft"), Ids{});
    EXPECT_EQ(ids("gone"), Ids{});

    // This is the clip whose old index row had another rowid, so the deletion shows that the
    // triggers now in place find its row.
    run(conn, "DELETE FROM clips WHERE id = 'edited'");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clip_id = 'edited'"), 0);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 2);
    EXPECT_EQ(ids("alpha"), Ids{"first"});
    EXPECT_EQ(ids("note"), Ids{"last"});
}

TEST_F(FtsMigration, CurrentVersionRefillsAnEmptyIndexOnly) {
    {
        Connection conn = start();
        add_clip(conn, "c1", "alpha", 1);
        add_clip(conn, "c2", "beta", 2);
        // Leaves two clips with an index of the current version and no rows: the version alone
        // would say keep, the emptiness calls for a refill.
        run(conn, "DELETE FROM clips_fts");
    }
    {
        Connection conn = start();
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 2);
        // An index that holds some rows is not topped up.
        run(conn, "DELETE FROM clips_fts WHERE clip_id = 'c1'");
    }
    {
        Connection conn = start();
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 1);
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'alpha'"), 0);
        // A dropped trigger is made again.
        run(conn, "DROP TRIGGER clips_fts_ad");
    }
    Connection conn = start();
    // c1 has had no index row since the earlier deletion, so the count is 0 only if the trigger,
    // made again at this start, removes the row of c2.
    run(conn, "DELETE FROM clips WHERE id = 'c2'");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 0);
}

TEST_F(FtsMigration, CurrentVersionWithoutClipsDoesNothing) {
    { Connection conn = start(); }
    Connection conn = start();
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 0);
    EXPECT_EQ(read_setting_text(conn, "fts_schema_version").value_or(std::nullopt), "3");
}


// The wipe sets the index aside and starts an empty one.
TEST_F(FtsMigration, WithTheIndexSetAsideNewAndEditedClipsAreFoundAndAStartAfterwardsIndexesEveryClip) {
    {
        Connection conn = start();
        add_clip(conn, "old-1", "harbour crane", 1);
        add_clip(conn, "old-2", "harbour pallet", 2);
        add_clip(conn, "old-3", "harbour lunch", 3);
        // Answers true when it has moved the index away and false when one set aside earlier is
        // still there, so the first old index is not overwritten.
        auto aside = set_fts_aside(conn);
        ASSERT_TRUE(aside) << aside.error();
        EXPECT_TRUE(*aside);
        auto again = set_fts_aside(conn);
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(*again) << "a second one while the first is there";

        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 0);
        add_clip(conn, "new", "harbour schedule", 4);
        // old-2 and old-1 have no row in the new index, so the triggers have nothing to remove
        // there; the edit still adds its row, and the deletion must not fail.
        run(conn, "UPDATE clips SET content = 'edited budget' WHERE id = 'old-2'");
        run(conn, "DELETE FROM clips WHERE id = 'old-1'");
        // Finds new alone: old-3 also has the word, but its index row is in the set-aside table
        // until the next start.
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'harbour'"), 1);
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'budget'"), 1);
        // The old index is left as a stopped wipe leaves it.
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts_wiped"), 3);
    }
    Connection conn = start();
    // The pattern also takes in the tables FTS5 keeps beside a virtual table under its name, so
    // none of the old storage is left behind.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'clips_fts_wiped%'"), 0);
    // At this start the index held two rows, for new and old-2. An index with some rows is
    // otherwise not topped up, so setting it aside must leave a sign that the start acts on.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips c JOIN clips_fts f ON f.rowid = c.rowid AND f.clip_id = c.id"),
              3);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 3);
    // These are new and old-3; old-2 lost the word in its edit.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'harbour'"), 2);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'clips_fts_a_'"), 3);
    run(conn, "DELETE FROM clips WHERE id = 'old-3'");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'harbour'"), 1);
}

}  // namespace
}  // namespace brimel::store
