/*
 * Literal SELECTs on an in-memory database feed the row readers, so no table is needed to put a
 * wrong type, a NULL or a missing column in front of them. Some clip columns are strict, and a
 * failure there drops the row from the list; others are tolerant and fall back to a default. The
 * records are then compared as whole JSON texts, which fixes key order as well as values. The last
 * tests take the single-value query and the Guarded lock, whose poisoning, waiters and try_lock
 * are watched from one or two threads.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/connection.hpp"
#include "store/project_store.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {
namespace {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        conn_ = Connection(raw);
    }
    // Reads the rows of `sql` with clip_from_row, as the list queries do.
    std::vector<Clip> clips(const std::string& sql) {
        // A row that clip_from_row refuses is skipped, so an error here means the query as a whole
        // failed. The empty list returned then lets the caller's size check stop the test before
        // it indexes the list.
        auto list = query_list<Clip>(conn_.get(), sql, {}, [](const Statement& s) { return clip_from_row(s); });
        EXPECT_TRUE(list) << list.error();
        return list ? *list : std::vector<Clip>{};
    }
    Connection conn_;
};

TEST_F(RecordsTest, TagsTextThatIsNoListOfTextsGivesNoTagsButTheClipStays) {
    struct Case {
        std::string tags_sql;
        std::vector<std::string> expected;
    };
    // The list is read whole or not at all: ["a",1] gives no tags rather than "a" alone. The inner
    // single quotes make each text an SQL literal.
    const std::vector<Case> cases = {
        {"'[\"a\",\"b\"]'", {"a", "b"}},
        {"'[]'", {}},
        {"'not json'", {}},
        {"'null'", {}},
        {"'[\"a\",1]'", {}},
        {"'{\"a\":1}'", {}},
    };
    for (const auto& c : cases) {
        // Tags are the seventh of twelve columns; the others hold values that read without
        // trouble, so the size check shows that bad tags alone do not cost the row.
        auto list = clips("SELECT 'id1', 'body', 'text', NULL, NULL, NULL, " + c.tags_sql +
                          ", 0, 1000, 0, NULL, NULL");
        ASSERT_EQ(list.size(), 1u) << c.tags_sql;
        EXPECT_EQ(list[0].tags, c.expected) << c.tags_sql;
    }
}

TEST_F(RecordsTest, LastThreeColumnsAreTolerant) {
    // Nine columns only, as a query over the first schema reads them.
    auto nine = clips("SELECT 'id1', 'body', 'text', NULL, 'app', NULL, '[]', 1, 1000");
    ASSERT_EQ(nine.size(), 1u);
    EXPECT_FALSE(nine[0].is_secret);
    EXPECT_FALSE(nine[0].expires_at);
    EXPECT_FALSE(nine[0].summary);
    EXPECT_TRUE(nine[0].is_starred);
    EXPECT_EQ(nine[0].source_app, "app");

    // All twelve columns are present, but the last three have the wrong type: text for the flag
    // and the time, an integer for the summary.
    auto odd = clips("SELECT 'id1', 'body', 'text', NULL, NULL, NULL, '[]', 0, 1000, 'x', 'soon', 42");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_FALSE(odd[0].is_secret);
    EXPECT_FALSE(odd[0].expires_at);
    EXPECT_FALSE(odd[0].summary);

    auto full = clips("SELECT 'id1', 'body', 'secret', 'p', NULL, 'https://x', '[]', 0, 1000, 1, 2000, 'sum'");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_TRUE(full[0].is_secret);
    EXPECT_EQ(full[0].expires_at, 2000);
    EXPECT_EQ(full[0].summary, "sum");
    EXPECT_EQ(full[0].project_id, "p");
}

TEST_F(RecordsTest, RowsThatFailToReadAreLeftOutOfTheList) {
    // Strict columns: a NULL or text created_at, a NULL content or a star out of range each drop
    // their own row while reading goes on to ok2. 4294967296 is 2 to the 32nd, whose low 32 bits
    // are zero, so a narrowing read would pass it off as not starred.
    auto list = clips(
        "SELECT 'ok1', 'a', 'text', NULL, NULL, NULL, '[]', 0, 1, 0, NULL, NULL "
        "UNION ALL SELECT 'bad-null-time', 'b', 'text', NULL, NULL, NULL, '[]', 0, NULL, 0, NULL, NULL "
        "UNION ALL SELECT 'bad-text-time', 'c', 'text', NULL, NULL, NULL, '[]', 0, 'x', 0, NULL, NULL "
        "UNION ALL SELECT 'bad-star', 'c', 'text', NULL, NULL, NULL, '[]', 4294967296, 1, 0, NULL, NULL "
        "UNION ALL SELECT 'bad-content', NULL, 'text', NULL, NULL, NULL, '[]', 0, 1, 0, NULL, NULL "
        "UNION ALL SELECT 'ok2', 'd', 'text', NULL, NULL, NULL, '[]', 0, 2, 0, NULL, NULL");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "ok1");
    EXPECT_EQ(list[1].id, "ok2");
}

TEST_F(RecordsTest, ProjectRowReadsEveryColumnStrictly) {
    auto stmt = Statement::prepare(conn_.get(), "SELECT 'inbox', 'Inbox', '#6366f1', 5, 6");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value());
    auto p = project_from_row(*stmt);
    ASSERT_TRUE(p);
    EXPECT_EQ(to_json_text(to_json(*p)),
              R"({"id":"inbox","name":"Inbox","color":"#6366f1","created_at":5,"updated_at":6})");

    auto bad = Statement::prepare(conn_.get(), "SELECT 'inbox', 'Inbox', '#6366f1', '5', 6");
    ASSERT_TRUE(bad->step().value());
    EXPECT_FALSE(project_from_row(*bad));
}

TEST(RecordJson, EveryKeyInFieldOrderWithNullsForAbsentValues) {
    Clip c;
    c.id = "c1";
    c.content = "hi";
    c.content_type = "text";
    c.created_at = 7;
    EXPECT_EQ(to_json_text(to_json(c)),
              R"({"id":"c1","content":"hi","content_type":"text","project_id":null,"source_app":null,)"
              R"("source_url":null,"tags":[],"is_starred":false,"created_at":7,"is_secret":false,)"
              R"("expires_at":null,"summary":null})");

    VaultItem v{3, "t", "c", "General", std::nullopt, "text", 1, 2};
    EXPECT_EQ(to_json_text(to_json(v)),
              R"({"id":3,"title":"t","content":"c","folder":"General","shortcut":null,"type":"text",)"
              R"("created_at":1,"updated_at":2})");

    Webhook w{"w1", "n", "https://h", std::nullopt, {"url", "text"}, true, 9};
    EXPECT_EQ(to_json_text(to_json(w)),
              R"({"id":"w1","name":"n","url":"https://h","project_id":null,"content_types":["url","text"],)"
              R"("is_active":true,"created_at":9})");

    Rule r{"r1", "n", "^a", "project", "inbox", false};
    EXPECT_EQ(to_json_text(to_json(r)),
              R"({"id":"r1","name":"n","pattern":"^a","action_type":"project","action_value":"inbox","is_active":false})");

    Credential cr{"k1", "GitHub", std::nullopt, std::nullopt, "p"};
    EXPECT_EQ(to_json_text(to_json(cr)),
              R"({"id":"k1","label":"GitHub","username":null,"url":null,"project_id":"p"})");

    NotionPage n{"n1", "Page", "https://notion"};
    EXPECT_EQ(to_json_text(to_json(n)), R"({"id":"n1","title":"Page","url":"https://notion"})");
}

// SQLite's own column calls would turn NULL into 0 and '42' into 42; here both are errors, so a
// caller can tell a real 0 from a missing value. A bool is read from an integer, with 2 counting
// as true.
TEST(QuerySingleValue, ConvertsNothingAndReportsNoRows) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    Connection conn(raw);
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT 42").value(), 42);
    EXPECT_FALSE(query_single_value<int64_t>(conn, "SELECT NULL"));
    EXPECT_FALSE(query_single_value<int64_t>(conn, "SELECT '42'"));
    EXPECT_FALSE(query_single_value<std::string>(conn, "SELECT 42"));
    EXPECT_TRUE(query_single_value<bool>(conn, "SELECT 2").value());
    auto none = query_single_value<std::string>(conn, "SELECT 'x' WHERE 0");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Query returned no rows");
    // The parameter count must match before anything is stepped.
    EXPECT_FALSE(query_single_value<int64_t>(conn, "SELECT ?1 + ?2", {int64_t{1}}));
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT ?1 + ?2", {int64_t{1}, int64_t{2}}).value(), 3);
    auto syntax = query_single_value<int64_t>(conn, "SELEC 1");
    ASSERT_FALSE(syntax);
    EXPECT_NE(syntax.error().find("syntax error"), std::string::npos);
}

TEST(Guarded, AHolderLeavingByAnExceptionPoisonsTheLockButKeepsTheValue) {
    Guarded<int> g(5);
    try {
        // The guard is destroyed while the exception unwinds, which is what marks the lock; the 6
        // was written before that and stays. A later lock() then answers an error, and the value
        // is still reached through lock_even_if_poisoned.
        auto guard = g.lock().value();
        *guard = 6;
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    auto again = g.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kPoisonedLockText);
    EXPECT_EQ(*g.lock_even_if_poisoned(), 6);
}

// Bulk deletions pause between their batches only when someone waits for the lock.
TEST(Guarded, TellsWhetherAnotherThreadIsBlockedOnTheLock) {
    Guarded<int> g(0);
    EXPECT_FALSE(g.has_waiters());
    // Held in an optional so that reset() can release the lock in mid-test. The release has to
    // come before join: the waiter ends only after it gets the lock, so joining first would block
    // for good.
    std::optional<Guarded<int>::Guard> held(g.lock_even_if_poisoned());
    EXPECT_FALSE(g.has_waiters()) << "the holder itself is not a waiter";
    std::thread waiter([&] { *g.lock_even_if_poisoned() = 1; });
    while (!g.has_waiters()) std::this_thread::yield();
    held.reset();
    waiter.join();
    EXPECT_FALSE(g.has_waiters());
    EXPECT_EQ(*g.lock_even_if_poisoned(), 1);
}

// The loopback server's event loop answers a quick read itself only when the lock is free.
TEST(Guarded, TakesTheLockWithoutWaitingOnlyWhenItIsFreeAndSound) {
    Guarded<int> g(0);
    {
        auto held = g.try_lock();
        ASSERT_TRUE(held);
        **held = 1;
        std::thread other([&] { EXPECT_FALSE(g.try_lock()) << "taken by another thread"; });
        other.join();
        EXPECT_FALSE(g.has_waiters()) << "a failed try does not wait";
    }
    // The guard of this try is a temporary, gone at the end of the statement. The lock is
    // therefore free when it is marked, and the refusal that follows comes from the poisoning.
    EXPECT_TRUE(g.try_lock()) << "free again once released";
    g.mark_poisoned();
    EXPECT_FALSE(g.try_lock()) << "a poisoned lock is left to the callers that answer it";
    EXPECT_EQ(*g.lock_even_if_poisoned(), 1);
}

}  // namespace
}  // namespace brimel::store
