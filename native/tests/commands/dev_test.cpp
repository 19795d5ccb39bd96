/*
 * Checks the developer commands, which work only while an environment variable turns test mode on.
 * Each test sets the variable for a scope, sends a command through the dispatcher and waits for
 * the reply, noting whether it was there as soon as the dispatcher returned. The tables, the
 * emitted events and the window count are then read from the fake application to show what changed
 * and what did not. Arguments are checked before the gate, so the calls meant to be refused by it
 * must be well formed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "support/scoped_env.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using namespace std::chrono_literals;

// Written out here so that a change of the wording makes a test fail.
constexpr const char* kGateText = "dev commands require BRIMEL_TEST_MODE=1";

struct Answer {
    Result<std::string> value;
    bool inline_reply;  // answered before invoke_handler returned
};

// Turns the callback style of the dispatcher into a returned value. The promise is shared because
// the callback must keep it alive even if the wait below gives up first.
Answer call_noting_thread(AppHandle& app, std::string_view name, const std::string& args_json = "{}") {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto future = promise->get_future();
    invoke_handler(app, name, SortedJson::parse(args_json),
                   [promise](Result<std::string> r) { promise->set_value(std::move(r)); });
    // A wait of zero only asks whether the reply is there. It has to come before the longer wait,
    // which would hide the difference.
    bool inline_reply = future.wait_for(0s) == std::future_status::ready;
    // A command that never replies becomes an error after ten seconds instead of hanging the test
    // run.
    if (future.wait_for(10s) != std::future_status::ready) return {fail("<no answer>"), inline_reply};
    return {future.get(), inline_reply};
}

using test::error_of;

using test::ScopedEnv;

// A failed query gives -1, which no row count can equal.
int64_t count(sqlite3* db, const char* sql) { return store::query_single_value<int64_t>(db, sql).value_or(-1); }

// Written by SQL and not by the seeding command, because it is also needed where test mode is off
// and that command refuses.
void seed_fixture(sqlite3* db) {
    ASSERT_TRUE(store::exec_batch(db,
                                  "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at) "
                                  "VALUES ('c1', 'kept', 'text', '[]', 0, 1);"
                                  "INSERT INTO sync_log (clip_id, synced_at) VALUES ('c1', 1);"));
}

TEST(DevIsTestMode, FollowsTheVariableExactly) {
    auto app = FakeApp::create();
    // Only "1", or "true" in any mix of case, turns the mode on. Nothing is trimmed, so a space on
    // either side turns it off.
    const std::vector<std::pair<std::optional<std::string>, const char*>> cases = {
        {std::nullopt, "false"}, {"1", "true"},   {"true", "true"},   {"TRUE", "true"}, {"tRuE", "true"},
        {"yes", "false"},        {"0", "false"},  {" 1", "false"},    {"1 ", "false"},  {"", "false"},
        {"true ", "false"},      {"2", "false"},
    };
    for (const auto& [value, answer] : cases) {
        SCOPED_TRACE(value.value_or("<unset>"));
        // The app was created before the loop, so the changing answers show that the variable is
        // read at each call and not once at startup.
        ScopedEnv env("BRIMEL_TEST_MODE", value);
        auto a = call_noting_thread(*app, "dev_is_test_mode");
        EXPECT_TRUE(a.inline_reply);
        // An error reads as an empty text here, which matches neither expected answer.
        EXPECT_EQ(a.value.value_or(""), answer);
    }
}

TEST(DevCommands, OutsideTestModeRefuseAndChangeNothing) {
    ScopedEnv env("BRIMEL_TEST_MODE", "0");
    auto app = FakeApp::create();
    seed_fixture(app->raw_db());
    // The arguments are valid throughout, so the gate is the only thing left to refuse the calls.
    const std::vector<std::pair<const char*, const char*>> calls = {
        {"dev_open_overlay", "{}"},
        {"dev_reset_test_db", "{}"},
        {"dev_seed_test_clip", R"({"content":"new"})"},
        {"dev_seed_test_clip", R"({"content":"new","contentType":"url"})"},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(call_noting_thread(*app, name, args).value), kGateText);
    }
    EXPECT_EQ(std::string(kGateText).size(), 39u);
    // The one clip and the one log entry from the fixture are still there: nothing was reset and
    // nothing was seeded.
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 1);
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM sync_log"), 1);
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(app->window_shows(), 0);
}

TEST(DevCommands, ArgumentErrorsComeBeforeTheGate) {
    auto app = FakeApp::create();
    // The same errors are expected with the gate closed and open, which proves that the arguments
    // are read first.
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        ScopedEnv env("BRIMEL_TEST_MODE", mode);
        EXPECT_EQ(error_of(call_noting_thread(*app, "dev_seed_test_clip").value),
                  R"(command "dev_seed_test_clip": missing required key "content")");
        EXPECT_EQ(error_of(call_noting_thread(*app, "dev_seed_test_clip", R"({"contentType":"url"})").value),
                  R"(command "dev_seed_test_clip": missing required key "content")");
        // Only the start of the message is fixed, leaving the detail after it free.
        EXPECT_TRUE(error_of(call_noting_thread(*app, "dev_seed_test_clip", R"({"content":5})").value)
                        .starts_with(R"(invalid value for key "content" of command "dev_seed_test_clip")"));
    }
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 0);
}

TEST(DevOpenOverlay, AnnouncesTheOverlayOnceWithoutTouchingTheWindow) {
    ScopedEnv env("BRIMEL_TEST_MODE", "1");
    auto app = FakeApp::create();
    auto a = call_noting_thread(*app, "dev_open_overlay");
    EXPECT_TRUE(a.inline_reply);
    EXPECT_EQ(a.value.value_or(""), "null");
    ASSERT_EQ(app->events().size(), 1u);
    EXPECT_EQ(app->events()[0].name, "quick-paste-activated");
    EXPECT_EQ(app->events()[0].payload, "null");
    // The command only sends the event; showing the window is not part of it.
    EXPECT_EQ(app->window_shows(), 0);
}

TEST(DevSeedTestClip, InsertsAPlainClipAndAnswersIt) {
    ScopedEnv env("BRIMEL_TEST_MODE", "true");
    // Freezes the clock so that the creation time in the answer can be compared exactly.
    const int64_t now = 1'710'324'000'123;
    ScopedFixedClock clock(now);
    auto app = FakeApp::create();
    // An absent or null type becomes "text", but an empty one is kept as it is and not replaced by
    // the default.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"content":"hello seeded world"})", "text"},
        {R"({"content":"https://example.com","contentType":"url"})", "url"},
        {R"({"content":"typeless","contentType":""})", ""},
        {R"({"content":"nulled type","contentType":null})", "text"},
    };
    for (const auto& [args, type] : cases) {
        SCOPED_TRACE(args);
        auto a = call_noting_thread(*app, "dev_seed_test_clip", args);
        ASSERT_TRUE(a.value) << a.value.error();
        auto clip = SortedJson::parse(*a.value);
        EXPECT_TRUE(is_uuid_v4(clip["id"].get<std::string>()));
        EXPECT_EQ(clip["content"], SortedJson::parse(args)["content"]);
        EXPECT_EQ(clip["content_type"], type);
        EXPECT_EQ(clip["created_at"], now);
        EXPECT_EQ(clip["tags"], SortedJson::array());
        for (const char* key : {"project_id", "source_app", "source_url", "expires_at", "summary"})
            EXPECT_TRUE(clip[key].is_null()) << key;
        EXPECT_EQ(clip["is_starred"], false);
        EXPECT_EQ(clip["is_secret"], false);

        // The answer is the stored row, field for field.
        auto stored = store::query_list<store::Clip>(app->raw_db(), std::string("SELECT ") + store::kClipColumns + " FROM clips WHERE id = ?1",
                                                     {clip["id"].get<std::string>()}, store::clip_from_row);
        ASSERT_TRUE(stored && stored->size() == 1);
        // OrderedJson keeps the keys in the order they were answered, so this compares the order
        // of the fields as well as their values.
        EXPECT_EQ(store::to_json(stored->front()).dump(), OrderedJson::parse(*a.value).dump());
    }
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 4);
    // Only inserted: nothing is announced; the full-text index has it.
    EXPECT_TRUE(app->events().empty());
    // Only the first seeded text contains this word, so exactly one hit is expected.
    auto found = SortedJson::parse(call_noting_thread(*app, "search_clips", R"({"query":"seeded"})").value.value_or("[]"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["content"], "hello seeded world");
}

TEST(DevResetTestDb, EmptiesClipsAndSyncLogOnly) {
    ScopedEnv env("BRIMEL_TEST_MODE", "1");
    auto app = FakeApp::create();
    seed_fixture(app->raw_db());
    // A second clip, made by the command itself, so the reset has to clear clips from both
    // sources.
    ASSERT_TRUE(call_noting_thread(*app, "dev_seed_test_clip", R"({"content":"findable"})").value);
    // Taken before the reset, so the test does not depend on how many default rows a new database
    // has.
    const auto projects = count(app->raw_db(), "SELECT COUNT(*) FROM projects");
    const auto settings = count(app->raw_db(), "SELECT COUNT(*) FROM settings");
    // With no projects to begin with, the later comparison would hold even if the reset emptied
    // that table.
    ASSERT_GE(projects, 1);

    EXPECT_EQ(call_noting_thread(*app, "dev_reset_test_db").value.value_or(""), "null");
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 0);
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM sync_log"), 0);
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM projects"), projects);
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM settings"), settings);
    // The search index must be emptied along with the clips.
    EXPECT_EQ(call_noting_thread(*app, "search_clips", R"({"query":"findable"})").value.value_or(""), "[]");
}

TEST(DevResetTestDb, StopsAtAFailingClipDeleteAndIgnoresAFailingSyncLogDelete) {
    ScopedEnv env("BRIMEL_TEST_MODE", "1");
    auto app = FakeApp::create();
    seed_fixture(app->raw_db());
    // The trigger fires per row, so it needs the clip from the fixture. RAISE(ABORT) undoes the
    // delete and makes "refused" the error text.
    ASSERT_TRUE(store::exec_batch(
        app->raw_db(), "CREATE TRIGGER refuse BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_EQ(error_of(call_noting_thread(*app, "dev_reset_test_db").value), "refused");
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 1);
    // The log entry survives, so clips are deleted first and a failure there ends the command.
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM sync_log"), 1);

    // With the log table gone the second delete must fail, yet the command still answers null and
    // the clips are deleted.
    ASSERT_TRUE(store::exec_batch(app->raw_db(), "DROP TRIGGER refuse; DROP TABLE sync_log;"));
    EXPECT_EQ(call_noting_thread(*app, "dev_reset_test_db").value.value_or(""), "null");
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 0);
}

TEST(DevSeedTestClip, AFailingInsertAnswersTheDatabaseError) {
    ScopedEnv env("BRIMEL_TEST_MODE", "1");
    auto app = FakeApp::create();
    ASSERT_TRUE(store::exec_batch(
        app->raw_db(), "CREATE TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'no seeding'); END;"));
    // The text raised by the trigger comes back unchanged as the command's error, and no clip is
    // left behind.
    EXPECT_EQ(error_of(call_noting_thread(*app, "dev_seed_test_clip", R"({"content":"x"})").value), "no seeding");
    EXPECT_EQ(count(app->raw_db(), "SELECT COUNT(*) FROM clips"), 0);
}

}  // namespace
}  // namespace brimel::commands
