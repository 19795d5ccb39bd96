// Pushing new clips to the hosted table (a local fake of it): the rows and requests, which clips
// go and in what order, which answers count, and the database lock during the requests.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "outbound/sync_pull.hpp"
#include "outbound/sync_push.hpp"
#include "store/sqlite.hpp"
#include "support/fake_sync_table.hpp"
#include "support/scripted_http_server.hpp"
#include "support/sync_home.hpp"

namespace brimel::outbound {
namespace {

using test::FakeSyncTable;
using test::SyncHome;
using test::TestClip;
using Reply = test::ScriptedHttpServer::Reply;

std::vector<std::string> pushed_ids(const FakeSyncTable& table) {
    std::vector<std::string> ids;
    for (const auto& request : table.requests())
        if (request.method == "POST") ids.push_back(nlohmann::json::parse(request.body).value("id", "<no id>"));
    return ids;
}

int64_t logged(SyncHome& home, const std::string& clip_id) {
    return store::query_single_value<int64_t>(
               home.db(), "SELECT COUNT(*) FROM sync_log WHERE clip_id = ?1 AND remote_id IS NULL", {clip_id})
        .value_or(-1);
}

TEST(SyncPush, SendsEachNewClipAsOneSealedRowWithItsKeysInOrder) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "caf\u00e9 \"quoted\"\n", .created_at = 1'700'000'000'001, .type = "code",
                   .tags = R"(["work","x"])"});
    home.add_clip({.id = "c2", .content = "caf\u00e9 \"quoted\"\n", .created_at = 1'700'000'000'000});

    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 2);

    const auto requests = table.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/rest/v1/brimel_clips");
        EXPECT_EQ(request.header("apikey"), "anon-test-key");
        EXPECT_EQ(request.header("Authorization"), "Bearer anon-test-key");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Prefer"), "return=minimal");
    }
    // Compact, keys in ascending order, the tags as the stored text; only the content is sealed.
    const auto first = nlohmann::json::parse(requests[0].body);
    const std::string sealed = first.value("encrypted_content", "");
    EXPECT_EQ(requests[0].body, R"({"content_type":"code","created_at":1700000000001,"device_id":"device-a",)"
                                R"("encrypted_content":")" + sealed + R"(","id":"c1","tags":"[\"work\",\"x\"]"})");
    EXPECT_EQ(test::unseal(home.config().key_text, sealed), "caf\u00e9 \"quoted\"\n");
    // A fresh nonce for every clip: the same content never seals the same way twice.
    const auto second = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(test::unseal(home.config().key_text, second.value("encrypted_content", "")), "caf\u00e9 \"quoted\"\n");
    EXPECT_NE(second.value("encrypted_content", ""), sealed);

    EXPECT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(logged(home, "c1"), 1);
    EXPECT_EQ(logged(home, "c2"), 1);
}

TEST(SyncPush, SendsAtMostFiftyNewestFirstAndNeverASecretOrALoggedClip) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    for (int i = 1; i <= 55; ++i)
        home.add_clip({.id = "c" + std::to_string(i), .content = "clip " + std::to_string(i), .created_at = i,
                       .secret = i >= 54});
    ASSERT_TRUE(store::execute(home.db(), "INSERT INTO sync_log (clip_id, synced_at) VALUES ('c53', 1)"));

    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 50);
    std::vector<std::string> newest;
    for (int i = 52; i >= 3; --i) newest.push_back("c" + std::to_string(i));
    EXPECT_EQ(pushed_ids(table), newest);

    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 2);
    // Nothing left: no request at all.
    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 0);
    EXPECT_EQ(table.count("POST"), 52u);
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log WHERE clip_id IN ('c54', 'c55')"), 0);
}

TEST(SyncPush, OnlyAStoredOrAlreadyStoredRowCountsAndIsLogged) {
    struct Case {
        int status;
        bool accepted;
    };
    const Case cases[] = {{201, true}, {200, true}, {204, true}, {299, true}, {409, true},  {400, false},
                          {401, false}, {404, false}, {500, false}, {302, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        FakeSyncTable table(test::kAnonKey);
        SyncHome home(table, "device-a");
        home.add_clip({.id = "c1", .content = "x"});
        table.server().enqueue("POST", FakeSyncTable::kPath,
                               {.status = c.status, .headers = {{"Location", table.base_url() + "/elsewhere"}},
                                .body = R"({"message":"scripted"})"});
        EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), c.accepted ? 1 : 0);
        EXPECT_EQ(logged(home, "c1"), c.accepted ? 1 : 0);
        // No redirect followed with the key; a clip passed over goes again with the next push.
        EXPECT_EQ(table.requests().size(), 1u);
        EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), c.accepted ? 0 : 1);
    }
}

// The row went in but its answer never came back: the table now holds it, and says so.
TEST(SyncPush, ARowTheTableAlreadyHoldsCountsAsPushed) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x"});
    table.add_row(test::remote_row("c1", "device-a", home.config().key_text, "x", 1));

    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 1);
    EXPECT_EQ(logged(home, "c1"), 1);
    EXPECT_EQ(table.rows().size(), 1u);
    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 0);
    EXPECT_EQ(table.count("POST"), 1u);
}

TEST(SyncPush, RequestsThatFailAreNoErrorAndLogNothing) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x", .created_at = 2});
    home.add_clip({.id = "c2", .content = "y", .created_at = 1});
    SyncConfig closed = home.config();
    closed.supabase_url = "http://127.0.0.1:" + std::to_string(test::unused_local_port());
    EXPECT_EQ(sync_push(home.app(), closed).value_or(-1), 0);

    SyncConfig wrong_anon_key = home.config();
    wrong_anon_key.anon_key = "not-the-key";
    EXPECT_EQ(sync_push(home.app(), wrong_anon_key).value_or(-1), 0);
    EXPECT_EQ(table.count("POST"), 2u);
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log"), 0);
}

// The table is down, then back on its port: the push passes every clip over (its answer counts
// none and is no error) and marks none as sent; the next push sends them all.
TEST(SyncPush, ATableThatIsDownGetsEveryClipFromTheNextPushOnceItIsBack) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x", .created_at = 2});
    home.add_clip({.id = "c2", .content = "y", .created_at = 1});
    table.server().go_down();
    EXPECT_EQ(test::error_text(sync_push(home.app(), home.config())), "<answered 0>");
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log"), 0);

    table.server().come_back();
    EXPECT_EQ(test::error_text(sync_push(home.app(), home.config())), "<answered 2>");
    EXPECT_EQ(pushed_ids(table), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(logged(home, "c1"), 1);
    EXPECT_EQ(logged(home, "c2"), 1);
}

TEST(SyncPush, ThePoisonedLockAnswersItsTextBeforeAnyRequest) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x"});
    home.app().db().mark_poisoned();
    EXPECT_EQ(test::error_text(sync_push(home.app(), home.config())), kPoisonedLockText);
    EXPECT_EQ(table.requests().size(), 0u);
}

TEST(SyncRequests, TheDatabaseLockIsFreeWhileARequestIsOnItsWay) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x"});
    table.add_row(test::remote_row("r1", "device-b", home.config().key_text, "from b", 1));
    // A probe that cannot take the lock waits here until the run lets go, so that a run holding
    // it shows as a false probe rather than a hang.
    std::mutex mutex;
    std::vector<std::future<void>> parked;
    std::vector<bool> free_at_request;
    table.on_request([&](const FakeSyncTable::Request&) {
        auto probe = std::async(std::launch::async, [&] { auto guard = home.app().db().lock_even_if_poisoned(); });
        const bool free = probe.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        std::lock_guard lock(mutex);
        free_at_request.push_back(free);
        parked.push_back(std::move(probe));
    });

    EXPECT_EQ(sync_push(home.app(), home.config()).value_or(-1), 1);
    EXPECT_EQ(sync_pull(home.app(), home.config()).value_or(SyncPullReport{}).stored, 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(free_at_request, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace brimel::outbound
