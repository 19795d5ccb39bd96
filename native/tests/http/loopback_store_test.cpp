/*
 * Exercises the queries behind the loopback HTTP routes against a real SQLite database, checking
 * rows, their order and the exact JSON text that comes out. The fixture makes a new database for
 * each test, and table-driven tests make another for each case that would disturb the next. Most
 * rows go in through plain SQL, so a test can store secrets, blobs or odd times without going
 * through the insert function it may be checking. Results come back either as a JSON value or as
 * an error with a kind and a text, and both sides are compared. Where "today" matters, a fixed
 * clock must be in scope before the stats are read.
 */
#include "http/loopback_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::http {
namespace {

using test::FakeApp;
using Ids = std::vector<std::string>;

// Times are in milliseconds: 24 * 60 * 60 * 1000 = 86,400,000 to a day.
constexpr int64_t kNow = 1'700'000'000'000;
constexpr int64_t kDayMs = 86'400'000;

// Tests name only the fields they care about and leave the rest at these defaults. Designated
// initializers must follow the order of declaration, so moving a field here breaks the calls that
// name it together with its neighbours.
struct ClipRow {
    std::string id;
    int64_t created_at = 1'000;
    std::string content = "some text";
    bool secret = false;
    bool starred = false;
    std::string tags = "[]";
    std::optional<std::string> project;
    std::optional<std::string> summary;
};

// A clip as the route makes it from a browser's body.
store::Clip browser_clip(const std::string& id, const std::string& content,
                         const std::optional<std::string>& source_url, int64_t created_at) {
    // Fields not set here keep the defaults of store::Clip; the insert test reads the stored row
    // back to check what becomes of them.
    store::Clip clip;
    clip.id = id;
    clip.content = content;
    clip.content_type = "text";
    clip.source_app = "browser";
    clip.source_url = source_url;
    clip.created_at = created_at;
    return clip;
}

// An absent text is bound as SQL NULL rather than as an empty string, which keeps "no project" and
// "no summary" distinct from empty ones.
store::SqlValue nullable(const std::optional<std::string>& text) {
    return text ? store::SqlValue(*text) : store::SqlValue(nullptr);
}

// Keeps the order of the list, so comparing the ids also checks the sorting. An item without a
// string id makes this throw.
Ids ids_of(const SortedJson& list) {
    Ids ids;
    for (const auto& item : list) ids.push_back(item.at("id").get<std::string>());
    return ids;
}

// A template because the content lookup and the lookup by id hold different value types on
// success. The ASSERT leaves only this helper, which is enough to keep error() from being called
// on a result that succeeded.
template <class T>
void expect_not_found(const StoreResult<T>& result, const std::string& what) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error().kind, StoreError::Kind::NotFound) << what;
    EXPECT_EQ(result.error().text, "clip not found") << what;
}

// The helpers are public because the unreadable-row table calls them through a LoopbackStoreTest
// reference from inside a derived test class, where protected members could not be reached that
// way.
class LoopbackStoreTest : public ::testing::Test {
public:
    void SetUp() override { fresh_database(); }
    // Each case of a table that breaks or fills the database starts from a new one.
    void fresh_database() {
        // Replacing app_ destroys the previous app, so db_ has to be fetched again at once; a
        // handle kept from before the call must not be used.
        app_ = FakeApp::create();
        db_ = app_->raw_db();
    }
    // Writes to clips only. Tests then search for these rows, so they rely on the full-text index
    // being filled when a row enters clips. A failed ASSERT here ends the helper, not the test
    // that called it.
    void add(const ClipRow& c) {
        auto st =
            store::execute(db_,
                           "INSERT INTO clips (id, content, content_type, project_id, tags, is_starred, is_secret, "
                           "created_at, summary) VALUES (?1, ?2, 'text', ?3, ?4, ?5, ?6, ?7, ?8)",
                           {c.id, c.content, nullable(c.project), c.tags, int64_t{c.starred}, int64_t{c.secret},
                            c.created_at, nullable(c.summary)});
        ASSERT_TRUE(st) << c.id << ": " << st.error();
    }
    void run(const std::string& sql) {
        auto st = store::exec_batch(db_, sql.c_str());
        ASSERT_TRUE(st) << sql << ": " << st.error();
    }
    std::string stats_text() { return to_json_text(http_stats(db_)); }
    // A helper that returns a value cannot use ASSERT, so a failure is recorded with EXPECT and an
    // empty list is returned instead of dereferencing the error.
    Ids recent_ids() {
        auto list = http_recent_clips(db_);
        EXPECT_TRUE(list) << list.error().text;
        return list ? ids_of(*list) : Ids{};
    }
    Ids search_ids(std::string_view query, int64_t limit = 20) {
        auto list = http_search(db_, query, limit);
        EXPECT_TRUE(list) << query << ": " << list.error().text;
        return list ? ids_of(*list) : Ids{};
    }
    Ids project_ids() {
        auto list = http_projects(db_);
        EXPECT_TRUE(list) << list.error().text;
        return list ? ids_of(*list) : Ids{};
    }

protected:
    // Owns the database that db_ points into; db_ is borrowed and is not closed here.
    std::unique_ptr<FakeApp> app_;
    sqlite3* db_ = nullptr;
};

// A new database already holds one project, the one listed as "inbox" elsewhere, so total_projects
// starts at 1 and not 0.
TEST_F(LoopbackStoreTest, StatsOfAnEmptyDatabaseCountTheDefaultProject) {
    EXPECT_EQ(stats_text(), R"({"today_clips":0,"total_clips":0,"total_projects":1,"version":"1.5.1"})");
}

TEST_F(LoopbackStoreTest, TodayIsStrictlyWithinTheLastDay) {
    // Pins the present to kNow until the end of the test, so the edge of the day can be tested to
    // the millisecond.
    ScopedFixedClock clock(kNow);
    struct Case {
        int64_t created_at;
        int64_t today;
    };
    // A clip exactly 86,400,000 ms old no longer counts, while one a single millisecond younger
    // does. A time 60 seconds ahead of the clock counts as today as well.
    const std::vector<Case> cases = {
        {kNow - kDayMs - 1, 0},
        {kNow - kDayMs, 0},
        {kNow - kDayMs + 1, 1},
        {kNow, 1},
        {kNow + 60'000, 1},
    };
    for (const auto& c : cases) {
        fresh_database();
        add({.id = "c", .created_at = c.created_at});
        const SortedJson stats = http_stats(db_);
        EXPECT_EQ(stats["today_clips"], c.today) << "created " << kNow - c.created_at << " ms ago";
        EXPECT_EQ(stats["total_clips"], 1);
    }
}

// http_stats returns plain JSON with no error side, so a failed count can show only as 0. Each
// count must fail on its own: without projects the clips still give 2 and 3, and without clips the
// project still gives 1.
TEST_F(LoopbackStoreTest, ACountThatFailsReadsZeroAndTheOthersStillCount) {
    ScopedFixedClock clock(kNow);
    struct Case {
        std::string sabotage;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"DROP TABLE projects", R"({"today_clips":2,"total_clips":3,"total_projects":0,"version":"1.5.1"})"},
        {"DROP TABLE clips", R"({"today_clips":0,"total_clips":0,"total_projects":1,"version":"1.5.1"})"},
    };
    for (const auto& c : cases) {
        fresh_database();
        // Two days old, so it adds to the total but not to today; the other two rows, one of them
        // secret, make up the 2.
        add({.id = "old", .created_at = kNow - 2 * kDayMs});
        add({.id = "new", .created_at = kNow - 60'000});
        add({.id = "secret", .created_at = kNow - 60'000, .secret = true});
        run(c.sabotage);
        EXPECT_EQ(stats_text(), c.expected) << c.sabotage;
    }
}

TEST_F(LoopbackStoreTest, ASecretClipIsCountedButNeverHandedOut) {
    ScopedFixedClock clock(kNow);
    add({.id = "secret", .created_at = kNow - 60'000, .content = "hidden password", .secret = true});

    // Only the totals may reveal a secret clip. Asking for it by id gives the same NotFound as an
    // id that does not exist, so the answer does not tell that it is there.
    EXPECT_EQ(stats_text(), R"({"today_clips":1,"total_clips":1,"total_projects":1,"version":"1.5.1"})");
    EXPECT_EQ(recent_ids(), Ids{});
    EXPECT_EQ(search_ids("hidden"), Ids{});
    expect_not_found(http_clip_content(db_, "secret"), "content");
    expect_not_found(http_clip_by_id(db_, "secret"), "by id");
}

TEST_F(LoopbackStoreTest, RecentClipsAreTheTenNewestNewestFirst) {
    // Times run from 1000 to 12000, so with ten places the two oldest, c1 and c2, drop out.
    for (int i = 1; i <= 12; ++i) add({.id = "c" + std::to_string(i), .created_at = i * 1'000});

    EXPECT_EQ(recent_ids(), (Ids{"c12", "c11", "c10", "c9", "c8", "c7", "c6", "c5", "c4", "c3"}));
    EXPECT_EQ(to_json_text(http_recent_clips(db_)->front()),
              R"({"content":"some text","content_type":"text","created_at":12000,"id":"c12"})");
}

// A row whose columns are not of the expected kinds is left out; the rest of the list stays.
TEST_F(LoopbackStoreTest, AnUnreadableRowIsLeftOutOfTheList) {
    struct Case {
        std::string what;
        std::string fixture;
        std::function<Ids(LoopbackStoreTest&)> list;
        Ids expected;
    };
    // SQLite keeps a value whose type does not fit the column, which lets these rows in. Text
    // sorts above integers, so created_at 'x' comes first in descending order and the reader has
    // to get past it to reach "new" and "old". The blob project_id refers to no project, hence the
    // foreign keys switched off around that insert.
    const std::vector<Case> cases = {
        {"recent, content a blob",
         "INSERT INTO clips (id, content, content_type, created_at) VALUES ('bad', X'00ff', 'text', 2000)",
         [](LoopbackStoreTest& t) { return t.recent_ids(); }, {"new", "old"}},
        {"recent, created_at text",
         "INSERT INTO clips (id, content, content_type, created_at) VALUES ('bad', 'apple', 'text', 'x')",
         [](LoopbackStoreTest& t) { return t.recent_ids(); }, {"new", "old"}},
        {"search, created_at text",
         "INSERT INTO clips (id, content, content_type, created_at) VALUES ('bad', 'apple', 'text', 'x')",
         [](LoopbackStoreTest& t) { return t.search_ids("apple"); }, {"new", "old"}},
        {"search, project_id a blob",
         "PRAGMA foreign_keys = OFF; INSERT INTO clips (id, content, content_type, project_id, created_at) "
         "VALUES ('bad', 'apple', 'text', X'01', 2000); PRAGMA foreign_keys = ON",
         [](LoopbackStoreTest& t) { return t.search_ids("apple"); }, {"new", "old"}},
        {"projects, name a blob",
         "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('bad', X'00', '#fff', 0, 0)",
         [](LoopbackStoreTest& t) { return t.project_ids(); }, {"inbox"}},
    };
    for (const auto& c : cases) {
        fresh_database();
        add({.id = "old", .created_at = 1'000, .content = "apple"});
        add({.id = "new", .created_at = 3'000, .content = "apple"});
        run(c.fixture);
        // The list is read only now, through the fixture, so it uses the db_ of the database made
        // for this case.
        EXPECT_EQ(c.list(*this), c.expected) << c.what;
    }
}

TEST_F(LoopbackStoreTest, WithoutTheTablesListsAndTheInsertFailAndSingleClipsAreNotFound) {
    add({.id = "a", .content = "apple"});
    run("DROP TABLE clips; DROP TABLE projects");

    // The list functions share one result type, which lets them stand in a single braced list.
    // Unlike the stats, they report the failed statement as a Db error instead of an empty list.
    for (auto result : {http_recent_clips(db_), http_search(db_, "apple", 5), http_projects(db_)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, StoreError::Kind::Db);
        EXPECT_NE(result.error().text.find("no such table"), std::string::npos) << result.error().text;
    }
    auto inserted = http_insert_clip(db_, browser_clip("b", "text", std::nullopt, 1));
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(inserted.error().text, "no such table: clips");
    // The single-clip lookups do not pass the database error on: a missing table looks the same to
    // the caller as a missing id.
    expect_not_found(http_clip_content(db_, "a"), "content");
    expect_not_found(http_clip_by_id(db_, "a"), "by id");
}

// With the clips gone, an answer other than [] would mean a statement was run.
TEST_F(LoopbackStoreTest, ASearchWithoutAUsableWordRunsNothingAndFindsNothing) {
    run("DROP TABLE clips");
    // Nothing is left to search for in these: empty, blank, punctuation alone, and words of one
    // letter, even two of them together.
    for (const char* query : {"", "   ", "\"()*", "a", "a \"( b"}) {
        auto list = http_search(db_, query, 10);
        ASSERT_TRUE(list) << query << ": " << list.error().text;
        EXPECT_EQ(to_json_text(*list), "[]") << query;
    }
}

TEST_F(LoopbackStoreTest, SearchRanksByRelevanceThenNewestAndKeepsTheLimitAsGiven) {
    // The newest of the apple clips but the weakest match, so it must come last; that shows time
    // decides only between equal scores.
    add({.id = "long", .created_at = 5'000,
         .content = "apple in a long sentence with many more words than the others have in it"});
    add({.id = "best", .created_at = 1'000, .content = "apple apple apple"});
    add({.id = "mid", .created_at = 2'000, .content = "apple pie and cream"});
    add({.id = "tie_old", .created_at = 3'000, .content = "kiwi"});
    add({.id = "tie_new", .created_at = 4'000, .content = "kiwi"});
    add({.id = "other", .created_at = 6'000, .content = "banana"});
    struct Case {
        std::string query;
        int64_t limit;
        Ids expected;
    };
    // A limit of 0 gives nothing and -1 gives every match, as LIMIT does in SQLite. "APP" finds
    // "apple", so words match by prefix and regardless of case. The two kiwi clips have equal text
    // and so equal scores, which leaves the newer one first.
    const std::vector<Case> cases = {
        {"apple", 0, {}},
        {"apple", -1, {"best", "mid", "long"}},
        {"apple", 2, {"best", "mid"}},
        {"APP", 10, {"best", "mid", "long"}},
        {"kiwi", -1, {"tie_new", "tie_old"}},
        {"kiwi", 1, {"tie_new"}},
        {"cherry", -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_ids(c.query, c.limit), c.expected) << c.query << " limit " << c.limit;
}

// Secret clips hold most of the best places, and the limit's boundary falls inside a group of
// equal scores: the answer is still the join of every match to its clip, secrets left out.
TEST_F(LoopbackStoreTest, SecretsAmongTheBestLeaveTheirPlacesToTheNextBest) {
    // Three levels of relevance of 50 clips each: the word twice, once in three words, and once in
    // four.
    const char* kGroups[] = {"kiwi kiwi pear", "kiwi pear plum", "kiwi pear plum fig"};
    for (int i = 0; i < 150; ++i) {
        // The best group is mostly secret; times are all different and in no order of insertion.
        add({.id = "c" + std::to_string(i), .created_at = (i * 37 % 150) * 10, .content = kGroups[i % 3],
             .secret = i % 3 == 0 && i % 5 != 0});
    }
    // After the secrets go, the groups hold 10, 50 and 50 clips. A limit of 2 ends inside the
    // first group, 12 and 50 inside the second, and 75 inside the third.
    for (int64_t limit : {0, 1, 2, 12, 50, 75, -1}) {
        // The plain join serves as the reference: bm25 gives lower numbers to better matches, so
        // ascending order puts the best first.
        auto joined = store::query_list<std::string>(
            db_,
            "SELECT c.id FROM clips c INNER JOIN clips_fts fts ON c.id = fts.clip_id WHERE clips_fts MATCH ?1 "
            "AND c.is_secret = 0 ORDER BY bm25(clips_fts), c.created_at DESC LIMIT ?2",
            {std::string(R"("kiwi"*)"), limit}, [](const store::Statement& row) { return row.text(0); });
        ASSERT_TRUE(joined) << joined.error();
        EXPECT_EQ(search_ids("kiwi", limit), *joined) << "limit " << limit;
    }
    // Of the 50 clips with i divisible by 3, the 10 also divisible by 5 are not secret, so 40 are
    // hidden and 150 - 40 = 110 remain.
    EXPECT_EQ(search_ids("kiwi", -1).size(), 110u);
}

TEST_F(LoopbackStoreTest, SearchItemsCarryTheProjectOrNull) {
    add({.id = "filed", .created_at = 2'000, .content = "apple apple", .project = "inbox"});
    add({.id = "loose", .created_at = 1'000, .content = "apple"});

    // A clip without a project keeps the project_id key with null rather than losing the key. The
    // keys in the expected text are in alphabetical order.
    EXPECT_EQ(to_json_text(*http_search(db_, "apple", 10)),
              R"([{"content":"apple apple","content_type":"text","created_at":2000,"id":"filed","project_id":"inbox"},)"
              R"({"content":"apple","content_type":"text","created_at":1000,"id":"loose","project_id":null}])");
}

TEST_F(LoopbackStoreTest, ProjectsComeOldestFirst) {
    // The rows go in out of order, with times on both sides of the default project's own, so
    // "inbox" must land between "second" and "later".
    run("INSERT INTO projects (id, name, color, created_at, updated_at) VALUES "
        "('later', 'Later', '#222222', 9000000000000, 0), ('first', 'First', '#111111', 1, 0), "
        "('second', 'Second', '#333333', 2, 0)");

    EXPECT_EQ(project_ids(), (Ids{"first", "second", "inbox", "later"}));
    EXPECT_EQ(to_json_text(http_projects(db_)->front()), R"({"color":"#111111","id":"first","name":"First"})");
}

TEST_F(LoopbackStoreTest, AClipByIdPassesItsTagsOnAsStoredText) {
    add({.id = "full", .created_at = 7'000, .content = "body", .starred = true, .tags = R"(["a","b"])",
         .project = "inbox", .summary = "short"});
    add({.id = "bare", .created_at = 8'000, .content = "plain"});
    struct Case {
        std::string id;
        std::string expected;
    };
    // The tags arrive as a JSON string holding JSON, with escaped quotes, and not as an array, so
    // a reader has to parse them a second time. The star is stored as an integer but comes out as
    // a boolean.
    const std::vector<Case> cases = {
        {"full", R"({"content":"body","content_type":"text","created_at":7000,"id":"full","is_starred":true,)"
                 R"("project_id":"inbox","summary":"short","tags":"[\"a\",\"b\"]"})"},
        {"bare", R"({"content":"plain","content_type":"text","created_at":8000,"id":"bare","is_starred":false,)"
                 R"("project_id":null,"summary":null,"tags":"[]"})"},
    };
    for (const auto& c : cases) {
        auto clip = http_clip_by_id(db_, c.id);
        ASSERT_TRUE(clip) << c.id << ": " << clip.error().text;
        EXPECT_EQ(to_json_text(*clip), c.expected);
    }
    expect_not_found(http_clip_by_id(db_, "nope"), "nope");
}

TEST_F(LoopbackStoreTest, ClipContentIsTheTextOrNotFound) {
    add({.id = "text", .content = "hello"});
    // This row exists, but its content is a blob, which is not converted to text; the lookup
    // answers NotFound just as for an unknown id.
    run("INSERT INTO clips (id, content, content_type, created_at) VALUES ('blob', X'68656c6c6f', 'text', 1)");

    auto found = http_clip_content(db_, "text");
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(*found, "hello");
    for (const char* id : {"blob", "nope"}) expect_not_found(http_clip_content(db_, id), id);
}

TEST_F(LoopbackStoreTest, AnInsertedClipComesFromTheBrowserAndIsIndexed) {
    const std::vector<std::optional<std::string>> urls = {"https://example.org/page", std::nullopt, std::nullopt};
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string id = "web" + std::to_string(i);
        // Times go up by 1 ms per clip, so the order among equally good matches is settled at the
        // end.
        store::Clip clip = browser_clip(id, "quokka number " + id, urls[i], 5'000 + int64_t(i));
        clip.content_type = "url";
        // The last one is a secret, kept with its mark and expiry.
        const bool secret = i == 2;
        if (secret) {
            clip.is_secret = true;
            clip.expires_at = 9'000;
        }
        auto inserted = http_insert_clip(db_, clip);
        ASSERT_TRUE(inserted) << inserted.error().text;

        // Reads the row straight from the table, because the public lookups would hide the secret
        // clip and do not show all of these columns.
        auto row = store::query_list<SortedJson>(
            db_,
            "SELECT content_type, project_id, source_app, source_url, tags, is_starred, is_secret, created_at, "
            "expires_at, summary FROM clips WHERE id = ?1",
            {id}, [](const store::Statement& r) -> Result<SortedJson> {
                SortedJson j;
                j["content_type"] = TRY(r.text(0));
                // Only presence is recorded for the project, expiry and summary; the expiry's
                // actual value is checked after the loop.
                j["project_id"] = TRY(r.opt_text(1)).has_value();
                j["source_app"] = TRY(r.text(2));
                j["source_url"] = TRY(r.opt_text(3)).value_or("NULL");
                j["tags"] = TRY(r.text(4));
                j["is_starred"] = TRY(r.int64(5));
                j["is_secret"] = TRY(r.int64(6));
                j["created_at"] = TRY(r.int64(7));
                j["expires_at"] = TRY(r.opt_int64(8)).has_value();
                j["summary"] = TRY(r.opt_text(9)).has_value();
                return j;
            });
        ASSERT_TRUE(row && row->size() == 1) << id;
        EXPECT_EQ(to_json_text(row->front()),
                  R"({"content_type":"url","created_at":)" + std::to_string(5'000 + i) +
                      R"(,"expires_at":)" + (secret ? "true" : "false") + R"(,"is_secret":)" + (secret ? "1" : "0") +
                      R"(,"is_starred":0,"project_id":false,"source_app":"browser",)"
                      R"("source_url":")" + urls[i].value_or("NULL") + R"(","summary":false,"tags":"[]"})");
    }
    // All three texts contain the word, but web2 is secret and stays out; the other two score the
    // same, so the later web1 leads.
    EXPECT_EQ(search_ids("quokka"), (Ids{"web1", "web0"}));
    // The fallback of 0 makes a failed query or a missing value show up as a mismatch with 9000.
    EXPECT_EQ(store::query_single_value<int64_t>(db_, "SELECT expires_at FROM clips WHERE id = 'web2'").value_or(0),
              9'000);
}

TEST_F(LoopbackStoreTest, InsertingATakenIdFailsWithTheConstraintAndKeepsTheFirstClip) {
    ASSERT_TRUE(http_insert_clip(db_, browser_clip("same", "first", std::nullopt, 1'000)));

    auto again = http_insert_clip(db_, browser_clip("same", "second", "https://example.org", 2'000));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(again.error().text, "UNIQUE constraint failed: clips.id");
    EXPECT_EQ(*http_clip_content(db_, "same"), "first");
    // The refused insert must leave nothing in the search index either, or its words would lead to
    // a clip that was not stored.
    EXPECT_EQ(search_ids("second"), Ids{});
}

}  // namespace
}  // namespace brimel::http
