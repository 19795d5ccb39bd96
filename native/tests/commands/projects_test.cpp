/*
 * Runs the commands that list, create, rename and delete projects through the dispatcher and
 * checks both their JSON answers and the rows they leave. Each test starts from a new app whose
 * database holds only the inbox. What these commands cannot make, such as clips, credentials,
 * webhooks and malformed projects, is written by SQL into the same database. Since the list runs
 * by creation time, tests that depend on times fix the clock before they create anything.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/projects.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"
#include "util/guarded.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using ::testing::ElementsAre;

using test::call;

class Projects : public ::testing::Test {
protected:
    void SetUp() override { app = FakeApp::create(); }
    sqlite3* db() { return app->raw_db(); }

    // A failed call is recorded and gives an empty array, so the callers can go on. Parsing loses
    // the order of keys in the answer; a test that cares about it must compare the text.
    SortedJson projects() {
        auto r = call(*app, "get_projects");
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson::array();
    }
    std::vector<std::string> project_names() {
        std::vector<std::string> out;
        for (const auto& p : projects()) out.push_back(p["name"]);
        return out;
    }
    SortedJson create(const std::string& name, const std::string& color) {
        auto r = call(*app, "create_project", {{"name", name}, {"color", color}});
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson();
    }
    // No project is stored as SQL NULL, not as empty text. The ASSERT leaves only this helper, so
    // a test runs on after a failed insert.
    void insert_clip(const std::string& id, std::optional<std::string> project) {
        ASSERT_TRUE(store::execute(db(),
                                   "INSERT INTO clips (id, content, content_type, project_id, created_at) "
                                   "VALUES (?1, 'x', 'text', ?2, 1)",
                                   {id, project ? store::SqlValue(*project) : store::SqlValue(nullptr)}));
    }
    // The project column of the one row the query names.
    std::optional<std::string> project_of(const std::string& sql, const std::string& id) {
        // Read as a list so that a missing or a doubled row is noticed. An empty optional means
        // the column is NULL, while "<no row>" marks a failed lookup, so the two cannot be
        // confused.
        auto rows = store::query_list<std::optional<std::string>>(db(), sql, {id},
                                                           [](const store::Statement& s) { return s.opt_text(0); });
        EXPECT_TRUE(rows && rows->size() == 1);
        return rows && rows->size() == 1 ? rows->front() : std::optional<std::string>("<no row>");
    }
    std::optional<std::string> clip_project(const std::string& id) {
        return project_of("SELECT project_id FROM clips WHERE id = ?1", id);
    }

    std::unique_ptr<FakeApp> app;
};

TEST_F(Projects, FreshDatabaseListsTheInbox) {
    const auto list = projects();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "inbox");
    EXPECT_EQ(list[0]["name"], "Inbox");
    EXPECT_EQ(list[0]["color"], "#6366f1");
    // The inbox is made at the real time, which the test cannot know, so only the equality of the
    // two is checked.
    EXPECT_EQ(list[0]["created_at"], list[0]["updated_at"]);
}

TEST_F(Projects, CreateAnswersTheStoredProjectAndListsItLast) {
    // A minute ahead of the inbox's own creation, so the new project is later for certain and its
    // place at the end does not hang on two calls falling in different milliseconds.
    const int64_t later = now_ms() + 60'000;
    const ScopedFixedClock clock(later);
    auto r = call(*app, "create_project", {{"name", " Work "}, {"color", "#ff0000"}});
    ASSERT_TRUE(r) << r.error();
    const auto made = SortedJson::parse(*r);
    const std::string id = made["id"];
    EXPECT_TRUE(is_uuid_v4(id)) << id;
    // Compared as text to pin the order of the keys, which parsing would hide. The spaces around
    // the name are kept, not trimmed.
    EXPECT_EQ(*r, R"({"id":")" + id + R"(","name":" Work ","color":"#ff0000","created_at":)" +
                      std::to_string(later) + R"(,"updated_at":)" + std::to_string(later) + "}");
    const auto list = projects();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], made);
}

TEST_F(Projects, CreateStoresAnyTextAndAllowsDuplicateNames) {
    const auto a = create("Same", "#111111");
    const auto b = create("Same", "#111111");
    const auto empty = create("", "");
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_EQ(empty["name"], "");
    // Read from the table to show that an empty colour is stored as empty text and not replaced by
    // a default.
    EXPECT_EQ(store::query_single_value<std::string>(db(), "SELECT color FROM projects WHERE id = ?1",
                                                     {empty["id"].get<std::string>()}),
              "");
    // The inbox and the three made here.
    EXPECT_EQ(projects().size(), 4u);
}

TEST_F(Projects, ListLeavesOutUnreadableRowsOldestFirst) {
    // Two of the three rows cannot be read as a project: 'bad' has text where its creation time
    // should be, and 'blob' has a blob for a name. They are skipped without failing the whole
    // list. 'Old' was created at 0, so it comes before the inbox.
    ASSERT_TRUE(
        store::execute(db(),
                       "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES "
                       "('old', 'Old', '#1', 0, 0), ('bad', 'Bad', '#2', 'soon', 5), ('blob', X'41', '#3', 1, 1)"));
    EXPECT_THAT(project_names(), ElementsAre("Old", "Inbox"));
}

TEST_F(Projects, RenameChangesNameAndUpdatedAtOnly) {
    // Two different times, so a rename that touched created_at, or left updated_at alone, would
    // show.
    const int64_t t1 = now_ms() + 60'000;
    const int64_t t2 = t1 + 5'000;
    SortedJson made;
    {
        // Lives only in this block, so that it has ended before the second fixed clock begins.
        const ScopedFixedClock clock(t1);
        made = create("Draft", "#abcdef");
        create("Next", "#000000");
    }
    const ScopedFixedClock clock(t2);
    EXPECT_EQ(call(*app, "rename_project", {{"id", made["id"]}, {"name", "Final"}}), "null");
    const auto list = projects();
    ASSERT_EQ(list.size(), 3u);
    // The rename at t2 makes this the most recently updated project, yet it stays ahead of "Next":
    // the list goes by creation, not by update.
    EXPECT_EQ(list[1]["id"], made["id"]);  // keeps its place
    EXPECT_EQ(list[1]["name"], "Final");
    EXPECT_EQ(list[1]["color"], "#abcdef");
    EXPECT_EQ(list[1]["created_at"], t1);
    EXPECT_EQ(list[1]["updated_at"], t2);

    EXPECT_EQ(call(*app, "rename_project", {{"id", "inbox"}, {"name", "Tray"}}), "null");
    EXPECT_THAT(project_names(), ElementsAre("Tray", "Final", "Next"));
    // An id that matches no project is not an error; the command answers null and changes nothing.
    EXPECT_EQ(call(*app, "rename_project", {{"id", "nope"}, {"name", "X"}}), "null");
    EXPECT_THAT(project_names(), ElementsAre("Tray", "Final", "Next"));
}

TEST_F(Projects, InboxCannotBeDeletedButLookalikesAreNotRefused) {
    insert_clip("c", "inbox");
    EXPECT_EQ(call(*app, "delete_project", {{"id", "inbox"}}), fail(commands::kCannotDeleteInboxText));
    // Only the exact id is protected. Other case or added spaces make it an id that no row has, so
    // the delete succeeds without removing anything.
    for (const char* id : {"Inbox", " inbox", "inbox ", "nope"})
        EXPECT_EQ(call(*app, "delete_project", {{"id", id}}), "null") << id;
    EXPECT_THAT(project_names(), ElementsAre("Inbox"));
    EXPECT_EQ(clip_project("c"), "inbox");
}

TEST_F(Projects, DeleteMovesClipsToInboxAndReleasesCredentials) {
    const std::string gone = create("Gone", "#1")["id"];
    const std::string kept = create("Kept", "#2")["id"];
    for (const char* id : {"g1", "g2", "g3"}) insert_clip(id, gone);
    // This clip and the next are controls: one belongs to another project and one to none, and
    // neither may be moved.
    insert_clip("k", kept);
    insert_clip("loose", std::nullopt);
    ASSERT_TRUE(
        store::execute(db(),
                       "INSERT INTO credentials (id, label, encrypted_password, project_id, created_at, updated_at) "
                       "VALUES ('cred', 'L', X'00', ?1, 1, 1)",
                       {gone}));
    ASSERT_TRUE(store::execute(
        db(), "INSERT INTO webhooks (id, name, url, project_id, created_at) VALUES ('w', 'W', 'u', ?1, 1)", {gone}));

    EXPECT_EQ(call(*app, "delete_project", {{"id", gone}}), "null");
    for (const char* id : {"g1", "g2", "g3"}) EXPECT_EQ(clip_project(id), "inbox") << id;
    EXPECT_EQ(clip_project("k"), kept);
    EXPECT_EQ(clip_project("loose"), std::nullopt);
    // The credential stays but loses its project, where clips are handed to the inbox instead.
    EXPECT_EQ(project_of("SELECT project_id FROM credentials WHERE id = ?1", "cred"), std::nullopt);
    // The webhook row is left as it was and still holds the deleted project's id. It is the only
    // webhook, so the query needs no condition.
    EXPECT_EQ(store::query_single_value<std::string>(db(), "SELECT project_id FROM webhooks"), gone);
    EXPECT_THAT(project_names(), ElementsAre("Inbox", "Kept"));
}

TEST_F(Projects, DeleteWithoutInboxFailsAndKeepsTheProject) {
    const std::string work = create("Work", "#1")["id"];
    insert_clip("c", work);
    // With the inbox gone, moving the clip would point it at a project that does not exist, which
    // the foreign key forbids.
    ASSERT_TRUE(store::execute(db(), "DELETE FROM projects WHERE id = 'inbox'"));
    EXPECT_EQ(call(*app, "delete_project", {{"id", work}}), fail("FOREIGN KEY constraint failed"));
    // The delete is all or nothing: after the failure the project is still listed and its clip
    // still belongs to it.
    EXPECT_THAT(project_names(), ElementsAre("Work"));
    EXPECT_EQ(clip_project("c"), work);
    // Without clips to move nothing breaks the key.
    const std::string empty = create("Empty", "#2")["id"];
    EXPECT_EQ(call(*app, "delete_project", {{"id", empty}}), "null");
    EXPECT_THAT(project_names(), ElementsAre("Work"));
}

TEST_F(Projects, PoisonedLockIsAnsweredButInboxRefusalNeedsNoLock) {
    app->db().mark_poisoned();
    EXPECT_EQ(call(*app, "get_projects"), fail(kPoisonedLockText));
    EXPECT_EQ(call(*app, "create_project", {{"name", "n"}, {"color", "c"}}), fail(kPoisonedLockText));
    // The id is compared before the lock is taken; the other way round, this would answer the
    // poisoned text like the two calls above.
    EXPECT_EQ(call(*app, "delete_project", {{"id", "inbox"}}), fail(commands::kCannotDeleteInboxText));
}

}  // namespace
}  // namespace brimel::commands
