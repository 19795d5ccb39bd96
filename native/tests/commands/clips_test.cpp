/*
 * Drives the clip commands by name with JSON arguments against a fake application and checks their
 * effect in its SQLite database. Most tests put rows in by plain SQL, send a command through the
 * dispatcher, then compare the raw answer and read the tables back, so a wrong answer and a wrong
 * write show up separately. The fixture builds a new application for each of its tests, and that
 * application's database is the state its helpers share. Listings are checked newest first, while
 * the helper that reads ids straight from the table returns them oldest first. The history limit
 * parser is tested on its own, without a database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/clips.hpp"
#include "commands/dispatcher.hpp"
#include "store/history_limit.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/sqlite_full_disk.hpp"
#include "util/clock.hpp"
#include "util/guarded.hpp"
#include "util/secret_memory.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The ends of the 64-bit range, used where an expiry must saturate and where a history limit stops
// being readable.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

using test::call;

// One row for the clips table, with defaults for a plain, unstarred text clip outside every
// project. Tests fill it with designated initializers, which C++ accepts only in declaration
// order, so moving a field breaks the callers that name it out of turn.
struct ClipRow {
    std::string id;
    int64_t created_at = 0;
    bool starred = false;
    std::optional<std::string> project_id;
    std::string content = "some text";
    // Independent of the secret flag: setting one leaves the other alone, and some tests depend on
    // the two differing.
    std::string content_type = "text";
    bool secret = false;
    std::optional<int64_t> expires_at;
    // Raw column text, not checked as JSON, so a test can store tags that do not parse.
    std::string tags = "[]";
};

// Fixture whose helpers write and read the database directly, so that setup and checks do not
// depend on the commands under test.
class ClipsCommands : public ::testing::Test {
protected:
    void SetUp() override { app = FakeApp::create(); }

    // Asks the current app each time instead of keeping the handle, because one test replaces the
    // app in the middle of its loop.
    sqlite3* db() { return app->raw_db(); }

    // Stores the row as it is, with none of the trimming or checking a command might do. A failed
    // assertion leaves only this helper; the calling test runs on.
    void insert(const ClipRow& c) {
        // Empty optionals are bound as SQL NULL, and the two flags as the integers 1 and 0.
        auto ok = store::execute(
            db(),
            "INSERT INTO clips (id, content, content_type, project_id, tags, is_starred, created_at, "
            "is_secret, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            {c.id, c.content, c.content_type, c.project_id ? store::SqlValue(*c.project_id) : store::SqlValue(nullptr),
             c.tags, int64_t{c.starred ? 1 : 0}, c.created_at, int64_t{c.secret ? 1 : 0},
             c.expires_at ? store::SqlValue(*c.expires_at) : store::SqlValue(nullptr)});
        ASSERT_TRUE(ok) << ok.error();
    }
    // Clips "<prefix>0" … with created_at = base + i.
    void insert_many(const std::string& prefix, int n, int64_t base = 1000, bool starred = false) {
        // With a base of 1000 and n = 600 this gives c0 at 1000 up to c599 at 1599, so a higher
        // number is a newer clip.
        for (int i = 0; i < n; ++i)
            insert({.id = prefix + std::to_string(i), .created_at = base + i, .starred = starred});
    }
    // Must run before a clip names the project, since the database enforces the foreign key. The
    // id doubles as the name, through the repeated ?1.
    void insert_project(const std::string& id) {
        ASSERT_TRUE(store::execute(db(),
                                   "INSERT INTO projects (id, name, color, created_at, updated_at) "
                                   "VALUES (?1, ?1, '#000', 1, 1)",
                                   {id}));
    }
    // Replaces the row because a new database already has one for this key. The value is stored as
    // text, readable as a number or not.
    void set_history_limit(const std::string& value) {
        ASSERT_TRUE(
            store::execute(db(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', ?1)", {value}));
    }

    // The condition is pasted into the SQL; the default of 1 is true for every row.
    int64_t count(const std::string& where = "1") {
        return store::query_single_value<int64_t>(db(), "SELECT COUNT(*) FROM clips WHERE " + where).value();
    }
    // A column name cannot be bound as a parameter, so it is pasted in and only the id is bound.
    // When the query gives no value the result is nullopt, which equals no expected text.
    std::optional<std::string> column_text(const std::string& column, const std::string& id) {
        auto v = store::query_single_value<std::string>(db(), "SELECT " + column + " FROM clips WHERE id = ?1", {id});
        return v ? std::optional(*v) : std::nullopt;
    }
    std::optional<int64_t> column_int(const std::string& column, const std::string& id) {
        auto v = store::query_single_value<int64_t>(db(), "SELECT " + column + " FROM clips WHERE id = ?1", {id});
        return v ? std::optional(*v) : std::nullopt;
    }
    // Oldest first, the reverse of what get_clips answers.
    std::vector<std::string> ids(const std::string& where = "1") {
        return store::query_list<std::string>(db(), "SELECT id FROM clips WHERE " + where + " ORDER BY created_at", {},
                                              [](const store::Statement& s) { return s.text(0); })
            .value();
    }

    // A refused command is recorded as a test failure and yields a null JSON value, so the test
    // can go on to its other checks.
    SortedJson answer_json(std::string_view name, SortedJson args = SortedJson::object()) {
        auto r = call(*app, name, std::move(args));
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson();
    }
    // Keeps the order of the answer, so a comparison with ElementsAre checks the sorting as well
    // as the selection.
    std::vector<std::string> listed_ids(SortedJson args = SortedJson::object()) {
        std::vector<std::string> out;
        for (const auto& c : answer_json("get_clips", std::move(args))) out.push_back(c["id"]);
        return out;
    }

    std::unique_ptr<FakeApp> app;
};

// ---- get_clips --------------------------------------------------------------------------------

TEST_F(ClipsCommands, GetClipsLimitMatrixNewestFirst) {
    // More clips than the cap of 500, so that a capped answer and an unlimited one have different
    // sizes.
    insert_many("c", 600);
    struct Case {
        SortedJson args;
        size_t expected;
    };
    // An absent or null limit means 100, anything above 500 is cut to 500, zero gives an empty
    // list and a negative number lifts the cap, giving all 600.
    const Case cases[] = {
        {SortedJson::object(), 100},
        {{{"limit", nullptr}}, 100},
        {{{"projectId", nullptr}, {"limit", nullptr}}, 100},
        {{{"limit", 0}}, 0},
        {{{"limit", 1}}, 1},
        {{{"limit", 500}}, 500},
        {{{"limit", 501}}, 500},
        {{{"limit", 1000}}, 500},
        {{{"limit", std::numeric_limits<int32_t>::max()}}, 500},
        {{{"limit", -1}}, 600},
        {{{"limit", std::numeric_limits<int32_t>::min()}}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto got = answer_json("get_clips", c.args);
        ASSERT_EQ(got.size(), c.expected);
        // The newest clip was created at 1599 and each next one is 1 older, so a list of 100 ends
        // at 1500. This catches a limit that keeps the wrong end of the history.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i]["created_at"], 1599 - static_cast<int64_t>(i));
    }
}

TEST_F(ClipsCommands, GetClipsAnswersFullClipRecords) {
    insert({.id = "s", .created_at = 5, .content = "sk-secret-value", .content_type = "secret", .secret = true,
            .expires_at = 1, .tags = "not json"});
    // The raw text is compared instead of parsed JSON, so the order of the keys and the compact
    // form count too.
    auto r = call(*app, "get_clips");
    ASSERT_TRUE(r) << r.error();
    // Secrets keep their content, a passed expiry is still listed, unreadable tags read as none.
    EXPECT_EQ(*r,
              R"([{"id":"s","content":"sk-secret-value","content_type":"secret","project_id":null,"source_app":null,)"
              R"("source_url":null,"tags":[],"is_starred":false,"created_at":5,"is_secret":true,"expires_at":1,)"
              R"("summary":null}])");
}

TEST_F(ClipsCommands, GetClipsProjectFilter) {
    insert_project("work");
    insert({.id = "w-old", .created_at = 1, .project_id = "work"});
    // The inbox is not inserted here: a new database already holds that project.
    insert({.id = "i", .created_at = 2, .project_id = "inbox"});
    insert({.id = "none", .created_at = 3});
    insert({.id = "w-new", .created_at = 4, .project_id = "work"});

    EXPECT_THAT(listed_ids({{"projectId", "work"}}), ElementsAre("w-new", "w-old"));
    EXPECT_THAT(listed_ids({{"projectId", "work"}, {"limit", 1}}), ElementsAre("w-new"));
    EXPECT_THAT(listed_ids({{"projectId", "work"}, {"limit", -1}}), ElementsAre("w-new", "w-old"));
    // Clips without a project belong to no project's list, the inbox's included.
    EXPECT_THAT(listed_ids({{"projectId", "inbox"}}), ElementsAre("i"));
    // Project ids match exactly, case included. An unknown id gives an empty list and no error.
    EXPECT_THAT(listed_ids({{"projectId", "Work"}}), ElementsAre());
    EXPECT_THAT(listed_ids({{"projectId", "nope"}}), ElementsAre());
    // A null project is no filter at all, so the clip without a project appears here too.
    EXPECT_THAT(listed_ids({{"projectId", nullptr}}), ElementsAre("w-new", "none", "i", "w-old"));
}

// Whether each statement that reads clips' texts ran in a secret scope, as SQLite runs them.
std::vector<bool> scopes_of_text_reads(sqlite3* db, const std::function<void()>& work) {
    // Filled by the trace callback while the statements run; by the time the work returns, a scope
    // taken inside it is already over and could not be observed.
    std::vector<bool> scoped;
    // SQLite takes a plain function pointer, so the lambda captures nothing and receives the
    // vector through the context argument.
    auto note = [](unsigned, void* seen, void* stmt, void*) {
        // The SQL text as prepared. Looking for "content" also matches statements that name only
        // content_type.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql && std::string_view(sql).find("content") != std::string_view::npos)
            static_cast<std::vector<bool>*>(seen)->push_back(in_secret_scope());
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, note, &scoped);
    work();
    // Tracing has to end before the vector goes out of scope, or a later statement on this
    // connection would write through a dangling pointer. A failed assertion inside the work only
    // leaves its lambda, so this line is still reached.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return scoped;
}

// A secret scope wipes every block freed inside it, which every listing after a copy would pay
// for: the listings take one while the history holds a secret, and only then.
TEST_F(ClipsCommands, ListingsReadTextsInASecretScopeExactlyWhileTheHistoryHoldsASecret) {
    // Every clip in this test contains "words", so the search reads texts at each step, with or
    // without a secret stored.
    insert({.id = "plain", .created_at = 1, .content = "plain words"});
    struct Step {
        const char* name;
        std::function<void()> change;
        bool scoped;
    };
    // Sets both the secret flag and the secret content type. Marking the clip safe clears only the
    // flag, so the step after it shows that the type alone does not call for a scope.
    auto secret = [this](const char* id) {
        insert({.id = id, .created_at = 2, .content = "secret words", .content_type = "secret", .secret = true});
    };
    // Returns the call for later, so it runs in its own step and not while the table of steps is
    // being built.
    auto command = [this](const char* name, const char* id) {
        return [this, name, id] { ASSERT_TRUE(call(*app, name, {{"clipId", id}})); };
    };
    // Each step on the history the one before left.
    const Step steps[] = {
        {"plain clips only", [] {}, false},
        {"a secret stored", [&] { secret("s1"); }, true},
        {"the secret marked safe", command("mark_clip_as_safe", "s1"), false},
        {"another secret stored", [&] { secret("s2"); }, true},
        {"that secret deleted", command("delete_clip", "s2"), false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (const char* listing : {"get_clips", "search_clips"}) {
            SCOPED_TRACE(listing);
            SortedJson args = std::string_view(listing) == "get_clips" ? SortedJson::object()
                                                                        : SortedJson{{"query", "words"}};
            const auto scoped = scopes_of_text_reads(db(), [&] { ASSERT_TRUE(call(*app, listing, args)); });
            // Each holds for an empty list, so without this check a listing that ran no matching
            // statement would pass.
            ASSERT_FALSE(scoped.empty());
            EXPECT_THAT(scoped, ::testing::Each(step.scoped));
        }
    }
}

// ---- editing one clip -------------------------------------------------------------------------

TEST_F(ClipsCommands, UpdateClipTrimsAndRefusesEmptyContent) {
    insert({.id = "a", .created_at = 1, .content = "alpha original"});
    // Trimming covers Unicode spaces as well: two spaces and a no-break space go from the front, a
    // newline from the end, and "bravo" is stored.
    EXPECT_EQ(call(*app, "update_clip", {{"clipId", "a"}, {"content", "  \u00a0bravo\n"}}), "null");
    EXPECT_EQ(column_text("content", "a"), "bravo");
    EXPECT_EQ(column_text("content_type", "a"), "text");

    // All of these trim to nothing, the last one made only of non-ASCII spaces. The refusal must
    // come before the write, so the earlier text stays.
    for (const char* blank : {"", "   ", " \n\t\r\n", "\u3000\u2028\u00a0"}) {
        SCOPED_TRACE(blank);
        EXPECT_EQ(call(*app, "update_clip", {{"clipId", "a"}, {"content", blank}}), fail(commands::kEmptyContentText));
        EXPECT_EQ(column_text("content", "a"), "bravo");
    }
    // Updating a clip that does not exist changes no row and is not an error; the other
    // single-clip commands answer the same way.
    EXPECT_EQ(call(*app, "update_clip", {{"clipId", "missing"}, {"content", "x"}}), "null");
}

TEST_F(ClipsCommands, UpdateClipMovesTheSearchIndex) {
    insert({.id = "a", .created_at = 1, .content = "walrus"});
    // Shows that the old word could be found before the edit, so the zero hits afterwards are the
    // edit's doing.
    ASSERT_EQ(answer_json("search_clips", {{"query", "walrus"}}).size(), 1u);
    ASSERT_EQ(call(*app, "update_clip", {{"clipId", "a"}, {"content", "pelican"}}), "null");
    EXPECT_EQ(answer_json("search_clips", {{"query", "walrus"}}).size(), 0u);
    EXPECT_EQ(answer_json("search_clips", {{"query", "pelican"}}).size(), 1u);
}

TEST_F(ClipsCommands, UpdateClipTagsStoresCompactJsonAsGiven) {
    insert({.id = "a", .created_at = 1, .tags = R"(["old"])"});
    struct Case {
        SortedJson tags;
        std::string stored;
    };
    const Case cases[] = {
        {SortedJson::array(), "[]"},
        {{"dup", "dup"}, R"(["dup","dup"])"},
        {{"B", "a", " spaced "}, R"(["B","a"," spaced "])"},
        {{"été", "q\"b\\", std::string("\x01\t\n\x1f")}, "[\"été\",\"q\\\"b\\\\\",\"\\u0001\\t\\n\\u001f\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(call(*app, "update_clip_tags", {{"clipId", "a"}, {"tags", c.tags}}), "null");
        EXPECT_EQ(column_text("tags", "a"), c.stored);
    }
    EXPECT_EQ(call(*app, "update_clip_tags", {{"clipId", "zzz"}, {"tags", SortedJson::array({"x"})}}), "null");
}

TEST_F(ClipsCommands, StarClipSetsAndClears) {
    insert({.id = "a", .created_at = 1});
    // Clearing a star that is not set is accepted, so the command sets a given state and does not
    // toggle.
    EXPECT_EQ(call(*app, "star_clip", {{"clipId", "a"}, {"starred", false}}), "null");
    EXPECT_EQ(column_int("is_starred", "a"), 0);
    EXPECT_EQ(call(*app, "star_clip", {{"clipId", "a"}, {"starred", true}}), "null");
    EXPECT_EQ(column_int("is_starred", "a"), 1);
    EXPECT_EQ(call(*app, "star_clip", {{"clipId", "a"}, {"starred", false}}), "null");
    EXPECT_EQ(column_int("is_starred", "a"), 0);
    EXPECT_EQ(call(*app, "star_clip", {{"clipId", "missing"}, {"starred", true}}), "null");
}

TEST_F(ClipsCommands, AssignClipToProjectChecksTheProject) {
    insert_project("work");
    insert({.id = "a", .created_at = 1, .project_id = "inbox"});
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "a"}, {"projectId", "work"}}), "null");
    EXPECT_EQ(column_text("project_id", "a"), "work");

    // The refusal is the database's own foreign key error, passed on as the answer, and the clip
    // stays in the project it had.
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "a"}, {"projectId", "nope"}}),
              fail("FOREIGN KEY constraint failed"));
    EXPECT_EQ(column_text("project_id", "a"), "work");
    // No clip, no row changed, no constraint broken.
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "missing"}, {"projectId", "nope"}}), "null");
}

TEST_F(ClipsCommands, AssignClipToProjectWithAnEmptyIdTakesTheClipOutOfItsProject) {
    insert_project("work");
    insert({.id = "a", .created_at = 1, .project_id = "work"});
    insert({.id = "b", .created_at = 2, .project_id = "work"});
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "a"}, {"projectId", ""}}), "null");
    // The empty id has to become NULL. Only clip a may match, which also shows that the change
    // does not reach its neighbour in the same project.
    EXPECT_EQ(ids("project_id IS NULL"), std::vector<std::string>{"a"});
    EXPECT_EQ(column_text("project_id", "b"), "work");
    // Out of every project, the clip is in no project's list.
    EXPECT_THAT(listed_ids({{"projectId", "work"}}), ElementsAre("b"));
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "a"}, {"projectId", ""}}), "null");
    EXPECT_EQ(call(*app, "assign_clip_to_project", {{"clipId", "missing"}, {"projectId", ""}}), "null");
}

TEST_F(ClipsCommands, MarkClipAsSafeClearsSecretAndExpiry) {
    insert({.id = "s", .created_at = 1, .content_type = "secret", .secret = true, .expires_at = 12345});
    EXPECT_EQ(call(*app, "mark_clip_as_safe", {{"clipId", "s"}}), "null");
    EXPECT_EQ(column_int("is_secret", "s"), 0);
    // Counted in SQL because the column helper returns nullopt when it finds no row, which could
    // hide a clip that has vanished.
    EXPECT_EQ(count("id = 's' AND expires_at IS NULL"), 1);
    // Only the flag and the expiry are cleared; the content type keeps its old value.
    EXPECT_EQ(column_text("content_type", "s"), "secret");
    EXPECT_EQ(call(*app, "mark_clip_as_safe", {{"clipId", "missing"}}), "null");
}

TEST_F(ClipsCommands, SetClipTtlFromNowSaturating) {
    constexpr int64_t kNow = 1'700'000'000'000;
    // Freezes the clock so the expiry can be compared exactly: 60 minutes must give now plus
    // 3,600,000 ms.
    const ScopedFixedClock clock(kNow);
    insert({.id = "s", .created_at = 1, .secret = true});
    struct Case {
        int64_t minutes;
        int64_t expires_at;
    };
    // Zero and negative minutes are accepted and give an expiry at or before now. Where the result
    // leaves the 64-bit range it stops at the nearer end: kMax / 60000 minutes comes to 55,807 ms
    // below kMax, so adding the current time would overflow. The same amount below zero still fits
    // once the time is added.
    const Case cases[] = {
        {60, kNow + 3'600'000},
        {10080, kNow + 604'800'000},
        {0, kNow},
        {-5, kNow - 300'000},
        {kMax / 60000, kMax},  // the product fits, the sum does not
        {kMax, kMax},
        {kMin / 60000, kNow + (kMin / 60000) * 60000},  // far in the past, still in range
        {kMin, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(call(*app, "set_clip_ttl", {{"clipId", "s"}, {"minutes", c.minutes}}), "null");
        EXPECT_EQ(column_int("expires_at", "s"), c.expires_at);
        // A new expiry leaves the clip secret.
        EXPECT_EQ(column_int("is_secret", "s"), 1);
    }
    EXPECT_EQ(call(*app, "set_clip_ttl", {{"clipId", "missing"}, {"minutes", 5}}), "null");
}

// ---- deletion and retention ------------------------------------------------------------------

TEST_F(ClipsCommands, DeleteClipRemovesRowAndIndexButNotTheImageFile) {
    // Starred on purpose: a star protects a clip from the automatic cleanup but not from an
    // explicit delete.
    insert({.id = "a", .created_at = 1, .starred = true, .content = "narwhal"});
    insert({.id = "img", .created_at = 2, .content = "images/img.png", .content_type = "image"});
    const auto image = app->folders().app_data() / "brimel" / "images" / "img.png";
    std::filesystem::create_directories(image.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is on disk
    // before the delete.
    std::ofstream(image) << "png";

    EXPECT_EQ(call(*app, "delete_clip", {{"clipId", "a"}}), "null");
    EXPECT_EQ(count("id = 'a'"), 0);
    EXPECT_EQ(answer_json("search_clips", {{"query", "narwhal"}}).size(), 0u);
    EXPECT_EQ(call(*app, "delete_clip", {{"clipId", "a"}}), "null");

    EXPECT_EQ(call(*app, "delete_clip", {{"clipId", "img"}}), "null");
    EXPECT_EQ(count(), 0);
    // The command removes the row and leaves the file it points to in place.
    EXPECT_TRUE(std::filesystem::exists(image));
}

TEST_F(ClipsCommands, WipeAllClipsCountsAndEmptiesSyncLog) {
    EXPECT_EQ(call(*app, "wipe_all_clips"), "0");

    insert_many("n", 5);
    insert_many("s", 2, 5000, true);
    insert_project("work");
    // The second entry names a clip that does not exist, so the log must be emptied as a whole and
    // not just for the clips being deleted.
    ASSERT_TRUE(store::execute(db(), "INSERT INTO sync_log (clip_id, synced_at) VALUES ('n0', 1), ('gone', 2)"));
    // Five plain and two starred clips: the wipe spares no star and answers how many clips it
    // removed.
    EXPECT_EQ(call(*app, "wipe_all_clips"), "7");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(store::query_single_value<int64_t>(db(), "SELECT COUNT(*) FROM sync_log"), 0);
    // The inserted project and the inbox both survive.
    EXPECT_EQ(store::query_single_value<int64_t>(db(), "SELECT COUNT(*) FROM projects"), 2);
}

TEST_F(ClipsCommands, AutoCleanupKeepsStarredAndNewestWithinLimit) {
    insert_many("n", 5, 100);
    insert_many("s", 10, 0, true);  // starred and older than all: never trimmed, never counted
    set_history_limit("3");
    // Five unstarred clips less a limit of 3 leaves two to delete, the oldest, n0 and n1. Counting
    // the ten starred ones would have given 15 - 3 = 12.
    EXPECT_EQ(call(*app, "auto_cleanup_history"), "2");
    EXPECT_THAT(ids("is_starred = 0"), ElementsAre("n2", "n3", "n4"));
    EXPECT_EQ(count("is_starred = 1"), 10);
    // A second run finds the history within its limit and deletes nothing.
    EXPECT_EQ(call(*app, "auto_cleanup_history"), "0");
}

TEST_F(ClipsCommands, AutoCleanupLimitFromSetting) {
    struct Case {
        std::optional<std::string> setting;  // nullopt: no row
        int clips;
        std::string deleted;
    };
    // A missing or unreadable setting means 500, so 502 clips lose 2. "+100" is read as 100, so
    // 102 clips lose 2. Zero or a negative limit removes every unstarred clip.
    const Case cases[] = {
        {"500", 499, "0"},  {std::nullopt, 502, "2"}, {"abc", 502, "2"}, {" 100", 502, "2"},
        {"", 502, "2"},     {"+100", 102, "2"},       {"0", 4, "4"},     {"-5", 4, "4"},
        {"-9223372036854775808", 4, "4"},  // count - limit would overflow
        {"99999999999999999999", 502, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("<no row>"));
        ASSERT_TRUE(store::execute(db(), "DELETE FROM clips"));
        insert_many("n", c.clips);
        // Older than all the others, so it would be the first to go if the cleanup ignored the
        // star.
        insert({.id = "star", .created_at = 0, .starred = true});
        // The case without a setting removes the row; the cases after it put it back, since the
        // helper inserts or replaces.
        if (c.setting) set_history_limit(*c.setting);
        else ASSERT_TRUE(store::execute(db(), "DELETE FROM settings WHERE key = 'history_limit'"));
        EXPECT_EQ(call(*app, "auto_cleanup_history"), c.deleted);
        EXPECT_EQ(count("is_starred = 0"), c.clips - std::stoll(c.deleted));
        EXPECT_EQ(count("id = 'star'"), 1);
    }
}

TEST(HistoryLimit, StrictDecimalParse) {
    struct Case {
        const char* text;
        int64_t limit;
    };
    // One optional sign, then ASCII digits to the end of the text. Leading zeros are fine; spaces,
    // a second sign or any other character give the default of 500. A value one past either end of
    // the 64-bit range also gives 500 and is not clamped.
    const Case cases[] = {
        {"500", 500},
        {"7", 7},
        {"+100", 100},
        {"-3", -3},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", 500},
        {"-9223372036854775809", 500},
        {"99999999999999999999", 500},
        {"  7", 500},
        {"7 ", 500},
        {"7\n", 500},
        {"abc", 500},
        {"", 500},
        {"+", 500},
        {"-", 500},
        {"+-5", 500},
        {"-+5", 500},
        {"--5", 500},
        {"1.5", 500},
        {"1e3", 500},
        {"0x10", 500},
        {"12abc", 500},
        {"\u0661\u0662", 500},  // Arabic-Indic digits are not ASCII digits
    };
    for (const auto& c : cases) EXPECT_EQ(store::parse_history_limit(c.text), c.limit) << '"' << c.text << '"';
}

TEST_F(ClipsCommands, ReadHistoryLimitFallsBackWhenRowMissingOrNotText) {
    EXPECT_EQ(store::read_history_limit(db()), 500);  // the default row
    set_history_limit("42");
    EXPECT_EQ(store::read_history_limit(db()), 42);
    // The blob holds the same two bytes as the text "42", so only its type can cause the fallback.
    ASSERT_TRUE(store::execute(db(), "UPDATE settings SET value = X'3432' WHERE key = 'history_limit'"));
    EXPECT_EQ(store::read_history_limit(db()), 500);
    ASSERT_TRUE(store::execute(db(), "DELETE FROM settings WHERE key = 'history_limit'"));
    EXPECT_EQ(store::read_history_limit(db()), 500);
}

TEST_F(ClipsCommands, FailedStatementAnswersSqliteText) {
    insert({.id = "a", .created_at = 1});
    // The clip is stored first, while the index table still exists.
    ASSERT_TRUE(store::execute(db(), "DROP TABLE clips_fts"));
    // The delete trigger has no index to write to any more; its error is the command's.
    set_history_limit("0");
    auto r = call(*app, "auto_cleanup_history");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), ::testing::HasSubstr("no such table"));
    // The failed delete is undone as a whole, so the clip is still there.
    EXPECT_EQ(count(), 1);
}

// Each command that writes clips, while the database's writes fail as on a full disk: the SQLite
// text, every clip as it was and a sound file; once there is room the same call goes through.
TEST_F(ClipsCommands, AWriteWithoutRoomAnswersItsTextChangesNothingAndGoesThroughOnceThereIsRoom) {
    struct Case {
        std::string name;
        SortedJson args;
        std::string answer;  // once there is room
    };
    // Every case must really change the clips, which the last check in the loop confirms. The
    // cleanup answers 2 because three unstarred clips meet a limit of 1.
    const Case cases[] = {
        {"update_clip", {{"clipId", "a"}, {"content", "edited"}}, "null"},
        {"update_clip_tags", {{"clipId", "a"}, {"tags", {"new"}}}, "null"},
        {"star_clip", {{"clipId", "a"}, {"starred", true}}, "null"},
        {"assign_clip_to_project", {{"clipId", "a"}, {"projectId", "inbox"}}, "null"},
        {"mark_clip_as_safe", {{"clipId", "secret"}}, "null"},
        {"set_clip_ttl", {{"clipId", "a"}, {"minutes", 5}}, "null"},
        {"delete_clip", {{"clipId", "a"}}, "null"},
        {"wipe_all_clips", SortedJson::object(), "3"},
        {"auto_cleanup_history", SortedJson::object(), "2"},
    };
    // One string per clip. NULL joined to text gives NULL in SQL, so the two nullable columns get
    // a placeholder.
    const auto rows = [this] {
        return store::query_list<std::string>(
                   db(),
                   "SELECT id || '|' || content || '|' || tags || '|' || is_starred || '|' || "
                   "ifnull(project_id, '-') || '|' || is_secret || '|' || ifnull(expires_at, '-') "
                   "FROM clips ORDER BY id",
                   {}, [](const store::Statement& s) { return s.text(0); })
            .value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, because the successful call at the end of the case
        // before has changed the clips.
        app = FakeApp::create();
        insert({.id = "a", .created_at = 1, .content = "alpha original", .tags = R"(["old"])"});
        insert({.id = "b", .created_at = 2});
        insert({.id = "secret", .created_at = 3, .content = "sk-live-x", .secret = true, .expires_at = 99});
        set_history_limit("1");
        const auto before = rows();
        {
            // Writes fail for as long as this object lives; the inner block ends it before the
            // checks and the second call.
            test::SqliteFullDisk full;
            EXPECT_EQ(call(*app, c.name, c.args), fail("database or disk is full"));
        }
        EXPECT_EQ(rows(), before);
        EXPECT_THAT(listed_ids(), ElementsAre("secret", "b", "a"));
        EXPECT_EQ(answer_json("search_clips", {{"query", "alpha"}}).size(), 1u) << "the search index is whole";
        EXPECT_EQ(store::query_single_value<std::string>(db(), "PRAGMA integrity_check"), "ok");

        EXPECT_EQ(call(*app, c.name, c.args), c.answer);
        // Without this, a command that did nothing would also pass the check that the failed call
        // changed nothing.
        EXPECT_NE(rows(), before);
    }
}

TEST_F(ClipsCommands, PoisonedLockIsAnswered) {
    // From here on, commands that need the database must answer the poisoned lock text instead of
    // running.
    app->db().mark_poisoned();
    // Clip a is not stored, and on a healthy lock star_clip and delete_clip answer null for a
    // missing clip, so the error shows that the lock is checked first.
    for (const auto& [name, args] : std::vector<std::pair<std::string, SortedJson>>{
             {"get_clips", SortedJson::object()},
             {"star_clip", {{"clipId", "a"}, {"starred", true}}},
             {"delete_clip", {{"clipId", "a"}}},
             {"wipe_all_clips", SortedJson::object()},
             {"auto_cleanup_history", SortedJson::object()},
         }) {
        EXPECT_EQ(call(*app, name, args), fail(kPoisonedLockText)) << name;
    }
}

}  // namespace
}  // namespace brimel::commands
