#include <gtest/gtest.h>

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
#include "support/temp_dir.hpp"

namespace brimel {
namespace {

using test::FakeApp;
using test::TempDir;

void run(sqlite3* db, const std::string& sql) {
    auto st = exec_batch(db, sql.c_str());
    ASSERT_TRUE(st) << sql << ": " << st.error();
}

void add_clip(sqlite3* db, const std::string& id, const std::string& content, int64_t created_at,
              const std::string& tags = "[]", const std::optional<std::string>& project = std::nullopt) {
    auto st = execute(db,
                      "INSERT INTO clips (id, content, content_type, project_id, tags, created_at) "
                      "VALUES (?1, ?2, 'text', ?3, ?4, ?5)",
                      {id, content, project ? SqlValue(*project) : SqlValue(nullptr), tags, created_at});
    ASSERT_TRUE(st) << st.error();
}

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
    add_clip(db_, "diluted", "apple banana cherry date elderberry fig grape", 100);
    add_clip(db_, "dense", "apple apple apple", 50);
    add_clip(db_, "twin-old", "apple pie recipe", 10);
    add_clip(db_, "twin-new", "apple pie recipe", 20);
    EXPECT_EQ(search("apple"), (std::vector<std::string>{"dense", "twin-new", "twin-old", "diluted"}));
}

TEST_F(SearchTest, TagsAreSearchable) {
    add_clip(db_, "shot", "images/shot.png", 1, R"(["screenshot","work"])");
    add_clip(db_, "text", "no tags here", 2);
    EXPECT_EQ(found("screen"), Ids{"shot"});
    EXPECT_EQ(found("work images"), Ids{"shot"});
}

TEST_F(SearchTest, IndexFollowsInsertEditAndDelete) {
    add_clip(db_, "c1", "original wording", 1);
    EXPECT_EQ(search("orig"), std::vector<std::string>{"c1"});

    run(db_, "UPDATE clips SET content = 'revised text' WHERE id = 'c1'");
    EXPECT_EQ(search("orig"), std::vector<std::string>{});
    EXPECT_EQ(search("revis"), std::vector<std::string>{"c1"});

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

TEST_F(SearchTest, ProjectFilter) {
    run(db_, "INSERT INTO projects VALUES ('work', 'Work', '#000000', 1, 1), ('empty', 'Empty', '#000000', 1, 1)");
    add_clip(db_, "in-inbox", "shared word", 1, "[]", "inbox");
    add_clip(db_, "in-work", "shared word", 2, "[]", "work");
    add_clip(db_, "loose", "shared word", 3);
    EXPECT_EQ(search("shared", std::string("empty")), std::vector<std::string>{});
    EXPECT_EQ(search("shared", std::string("unknown")), std::vector<std::string>{});
    EXPECT_EQ(search("shared", std::string("work")), std::vector<std::string>{"in-work"});
    EXPECT_EQ(search("shared"), (std::vector<std::string>{"loose", "in-work", "in-inbox"}));
}

TEST_F(SearchTest, QueriesWithoutUsableWordsAnswerEmpty) {
    add_clip(db_, "c1", "a b c x y z", 1);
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
    EXPECT_EQ(sanitize_fts_term("a\"b'c(d)e*f:g[h]i^j{k}l~m"), "abcdefghijklm");
    EXPECT_EQ(sanitize_fts_term("-.@/,+!?#$%&;<=>\\_`|"), "-.@/,+!?#$%&;<=>\\_`|");
    EXPECT_EQ(sanitize_fts_term("Café"), "Café");
}

// Start-up migration of the index, across two starts on the same file.
class FtsMigration : public ::testing::Test {
protected:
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
    const std::vector<Case> cases = {
        {std::nullopt, true}, {"1", true},  {"abc", true}, {"", true},     {" 2", true},
        {"2 ", true},         {"-2", true}, {"99999999999999999999", true},
        {"2", false},         {"+2", false}, {"3", false}, {"002", false},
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
        EXPECT_EQ(read_setting_text(*conn, "fts_schema_version").value_or(std::nullopt),
                  c.rebuilt ? std::string("2") : c.version);
        EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'clips_fts_a_'"),
                  3);
    }
}

TEST_F(FtsMigration, CurrentVersionRefillsAnEmptyIndexOnly) {
    {
        Connection conn = start();
        add_clip(conn, "c1", "alpha", 1);
        add_clip(conn, "c2", "beta", 2);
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
    run(conn, "DELETE FROM clips WHERE id = 'c2'");
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 0);
}

TEST_F(FtsMigration, CurrentVersionWithoutClipsDoesNothing) {
    { Connection conn = start(); }
    Connection conn = start();
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM clips_fts"), 0);
    EXPECT_EQ(read_setting_text(conn, "fts_schema_version").value_or(std::nullopt), "2");
}

}  // namespace
}  // namespace brimel
