// Pulling other machines' rows from the hosted table (a local fake of it): the request, what a
// stored row becomes, the rows passed over, the rows already here, and the answers that fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/sync_pull.hpp"
#include "store/clip_deletion.hpp"
#include "store/sqlite.hpp"
#include "support/client_error_text.hpp"
#include "support/fake_sync_table.hpp"
#include "support/scripted_http_server.hpp"
#include "support/sync_home.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::outbound {
namespace {

using test::FakeSyncTable;
using test::remote_row;
using test::StoredClip;
using test::SyncHome;
using Json = nlohmann::json;

// Differs from the created_at values the rows carry, so a time taken from the clock can be told
// from one taken from a row.
constexpr int64_t kNow = 1'710'324'000'000;

// One entry of the sync log: the local clip, the id its row has in the hosted table, and the time
// of the pull that stored it.
struct LogRow {
    std::string clip_id, remote_id;
    int64_t synced_at;
};

// Sorted by the remote id, so "r1" comes before "r2" whatever the random local ids are. A failed
// query gives an empty list, which is why callers check the size before they index.
std::vector<LogRow> log_rows(SyncHome& home) {
    return store::query_list<LogRow>(home.db(), "SELECT clip_id, remote_id, synced_at FROM sync_log ORDER BY remote_id",
                                     {},
                                     [](const store::Statement& row) -> Result<LogRow> {
                                         return LogRow{TRY(row.text(0)), TRY(row.text(1)), TRY(row.int64(2))};
                                     })
        .value_or(std::vector<LogRow>{});
}

// Newest first by created_at, since the ids themselves are random and give no useful order. A
// failed query gives an empty list here too.
std::vector<std::string> clip_ids(SyncHome& home) {
    return store::query_list<std::string>(home.db(), "SELECT id FROM clips ORDER BY created_at DESC", {},
                                          [](const store::Statement& row) { return row.text(0); })
        .value_or(std::vector<std::string>{});
}

// Reduces a report to the number of clips stored and keeps the error, for tests that do not look
// at the unreadable rows.
Result<int64_t> stored(Result<SyncPullReport> report) {
    if (!report) return fail(std::move(report).error());
    return report->stored;
}

class SyncPull : public testing::Test {
protected:
    // Each call is a complete pull into the same home, so a second call meets what the first one
    // stored and logged.
    Result<SyncPullReport> report() { return sync_pull(home.app(), home.config()); }
    Result<int64_t> pull() { return stored(report()); }
    // Seals the content with this home's own key, so the row can be opened, and by default names
    // another device, since the request leaves this device's own rows out.
    Json row(const std::string& id, const std::string& content, int64_t created_at, const std::string& device = "device-b") {
        return remote_row(id, device, home.config().key_text, content, created_at);
    }

    FakeSyncTable table{test::kAnonKey};
    SyncHome home{table, "device-a"};
};

TEST_F(SyncPull, StoresOtherDevicesRowsAsNewClipsOfItsOwn) {
    // Holds the time still, so that synced_at can be compared exactly below.
    ScopedFixedClock clock(kNow);
    Json typed = row("r1", "caf\u00e9 code", 1'700'000'000'002);
    typed["content_type"] = "code";
    typed["tags"] = R"(["work"])";
    table.add_row(typed);
    table.add_row(row("r2", "plain", 1'700'000'000'001));
    // The newest row of the three, but from this very device: the filter in the request keeps it
    // out, so two clips are stored.
    table.add_row(row("own", "mine", 1'700'000'000'003, "device-a"));

    // The -1 stands for a failed pull; a count of stored clips cannot be that.
    EXPECT_EQ(pull().value_or(-1), 2);

    const auto requests = table.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // One request, with no second page: the newest 100 rows of the other devices.
    EXPECT_EQ(requests[0].target, "/rest/v1/brimel_clips?device_id=neq.device-a&order=created_at.desc&limit=100");
    EXPECT_EQ(requests[0].header("apikey"), "anon-test-key");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer anon-test-key");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");

    // The clips keep the created_at of their rows; the time of the pull goes only into the log.
    EXPECT_EQ(home.stored_clips(),
              (std::vector<StoredClip>{{"caf\u00e9 code", "code", R"(["work"])", "sync", 1'700'000'000'002, true, false, false},
                                       {"plain", "text", "[]", "sync", 1'700'000'000'001, true, false, false}}));
    // New local ids, each logged with the row's own id.
    const auto ids = clip_ids(home);
    ASSERT_EQ(ids.size(), 2u);
    // The local ids are made here; "r1" and "r2" survive only in the log.
    EXPECT_TRUE(is_uuid_v4(ids[0]) && is_uuid_v4(ids[1]));
    const auto log = log_rows(home);
    ASSERT_EQ(log.size(), 2u);
    // The two lists line up because r1 is both the newer clip and the first remote id.
    EXPECT_EQ(log[0].clip_id, ids[0]);
    EXPECT_EQ(log[0].remote_id, "r1");
    EXPECT_EQ(log[1].clip_id, ids[1]);
    EXPECT_EQ(log[1].remote_id, "r2");
    EXPECT_EQ(log[0].synced_at, kNow);
}

TEST_F(SyncPull, FieldsOfAnotherTypeTakeTheirDefaults) {
    ScopedFixedClock clock(kNow);
    // The three row fields are raw JSON, so a case can give them any type.
    struct Case {
        const char* content;
        Json content_type, tags, created_at;
        StoredClip stored;
    };
    // 1.7e12 has a whole value but is a floating-point number in JSON, so the clock's time
    // replaces it. 9223372036854775808 is one more than the largest int64 and is replaced as well,
    // not wrapped to a negative time; -5 is an ordinary integer and stays. Tags count only as text
    // that holds a list, so a real JSON array becomes "[]".
    const Case cases[] = {
        {"fraction", "url", "[]", 1.7e12, {"fraction", "url", "[]", "sync", kNow, true, false, false}},
        {"text time", "text", "[]", "1700000000000", {"text time", "text", "[]", "sync", kNow, true, false, false}},
        {"past int64", "text", "[]", Json(9'223'372'036'854'775'808u), {"past int64", "text", "[]", "sync", kNow, true, false, false}},
        {"negative", "text", "[]", -5, {"negative", "text", "[]", "sync", -5, true, false, false}},
        {"type number", 7, "[]", 3, {"type number", "text", "[]", "sync", 3, true, false, false}},
        {"tags array", nullptr, Json::array({"a"}), 2, {"tags array", "text", "[]", "sync", 2, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // A table and a home for each case, so that exactly one row is pulled and one clip is
        // there to compare.
        FakeSyncTable one_row(test::kAnonKey);
        SyncHome fresh(one_row, "device-a");
        Json r = remote_row("r", "device-b", fresh.config().key_text, c.content, 1);
        r["content_type"] = c.content_type;
        r["tags"] = c.tags;
        r["created_at"] = c.created_at;
        one_row.add_row(r);
        EXPECT_EQ(stored(sync_pull(fresh.app(), fresh.config())).value_or(-1), 1);
        EXPECT_EQ(fresh.stored_clips(), std::vector<StoredClip>{c.stored});
    }
}

TEST_F(SyncPull, RowsWithoutContentThatOpensUnderTheKeyArePassedOverEveryTime) {
    const std::string key = home.config().key_text;
    // A null takes the field out of the row; any other value replaces the sealed content as it is.
    auto with_content = [&](const std::string& id, Json sealed) {
        Json r = row(id, "", 1);
        if (sealed.is_null()) r.erase("encrypted_content");
        else r["encrypted_content"] = std::move(sealed);
        return r;
    };
    table.add_row(with_content("absent", nullptr));
    table.add_row(with_content("empty", ""));
    table.add_row(with_content("number", 42));
    table.add_row(with_content("not base64", "not base64!"));
    // Valid Base64, here of 5 bytes and in the next row of 20, so these get past the decoding and
    // fail for being too short to open.
    table.add_row(with_content("too short", "AAAAAAA="));
    table.add_row(with_content("no room for the tag", test::sync_key_text(0, 20)));
    table.add_row(with_content("other key", test::seal(test::sync_key_text(2), "secret")));
    // Sealed under the right key, so it opens; only the text inside is refused, as the byte 0xFF
    // never occurs in UTF-8.
    table.add_row(with_content("not utf-8", test::seal(key, "\xff\xfe")));
    // Elements that are not even objects count as unreadable rows and do not fail the pull as a
    // whole.
    table.add_row(1);
    table.add_row("a text");

    // Rows passed over leave no trace in the log, so the second run tries the same ten again and
    // counts them again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(report().value_or(SyncPullReport{-1, -1}), (SyncPullReport{.stored = 0, .unreadable = 10}));
        EXPECT_EQ(home.count("SELECT COUNT(*) FROM clips"), 0);
        EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log"), 0);
    }
    EXPECT_EQ(table.count("GET"), 2u);
}

TEST_F(SyncPull, ARowAlreadyStoredIsPassedOverByItsId) {
    table.add_row(row("r1", "first", 3));
    EXPECT_EQ(pull().value_or(-1), 1);
    // Already here is not unreadable.
    EXPECT_EQ(report().value_or(SyncPullReport{-1, -1}), (SyncPullReport{.stored = 0, .unreadable = 0}));
    // One of this machine's own clips, pushed under its own id, is never taken in again either.
    home.add_clip({.id = "mine", .content = "mine"});
    // This log entry has no remote id, as opposed to one a pull writes, so the row can be
    // recognised only by the clip's local id.
    ASSERT_TRUE(store::execute(home.db(), "INSERT INTO sync_log (clip_id, synced_at) VALUES ('mine', 1)"));
    // The other device id gets the row past the filter in the request; otherwise it would never
    // reach the check by id.
    table.add_row(row("mine", "mine", 2, "an earlier id of this machine"));
    EXPECT_EQ(pull().value_or(-1), 0);
    EXPECT_EQ(home.contents(), (std::vector<std::string>{"first", "mine"}));
}

TEST_F(SyncPull, RowsWithoutATextIdShareTheEmptyId) {
    Json no_id = row("", "no id", 3);
    // A missing id and an id that is a number both read as the empty text. The first row is stored
    // and logged under it, and the second then counts as already here.
    no_id.erase("id");
    Json number_id = row("", "number id", 2);
    number_id["id"] = 7;
    table.add_row(no_id);
    table.add_row(number_id);
    EXPECT_EQ(pull().value_or(-1), 1);
    EXPECT_EQ(home.contents(), std::vector<std::string>{"no id"});
    ASSERT_EQ(log_rows(home).size(), 1u);
    EXPECT_EQ(log_rows(home)[0].remote_id, "");
}

TEST_F(SyncPull, ARowThatAddedNoClipIsNeitherLoggedNorCounted) {
    table.add_row(row("r1", "refused", 1));
    // The two ways an insert can add nothing: IGNORE skips the row without any error, ABORT makes
    // the statement fail. Neither may count as stored, and neither fails the pull.
    for (const std::string raise : {"RAISE(IGNORE)", "RAISE(ABORT, 'refused here')"}) {
        SCOPED_TRACE(raise);
        ASSERT_TRUE(store::exec_batch(
            home.db(), ("CREATE TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT " + raise + "; END;").c_str()));
        EXPECT_EQ(pull().value_or(-1), 0);
        // A log entry without its clip could make a later pull take the row for one already here.
        EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log"), 0);
        // The next round creates a trigger of the same name, and the last pull needs the insert to
        // go through.
        ASSERT_TRUE(store::exec_batch(home.db(), "DROP TRIGGER refuse;"));
    }
    EXPECT_EQ(pull().value_or(-1), 1);
    EXPECT_EQ(home.contents(), std::vector<std::string>{"refused"});
}

TEST_F(SyncPull, AClipDeletedHereComesBackWithTheNextPull) {
    table.add_row(row("r1", "kept", 2));
    table.add_row(row("r2", "deleted", 1));
    EXPECT_EQ(pull().value_or(-1), 2);
    // Index 1 is the older clip, the one from r2.
    const std::string first_copy = clip_ids(home)[1];
    ASSERT_TRUE(store::delete_clip(home.db(), first_copy));

    // Only r2 is stored again; the clip from r1 is still here and is passed over.
    EXPECT_EQ(pull().value_or(-1), 1);
    EXPECT_EQ(home.contents(), (std::vector<std::string>{"kept", "deleted"}));
    // One log row per row of the table, naming the copy that is here now.
    const auto log = log_rows(home);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].remote_id, "r2");
    EXPECT_EQ(log[1].clip_id, clip_ids(home)[1]);
    EXPECT_NE(log[1].clip_id, first_copy);
    // The log now names the new copy, so the row counts as already here again.
    EXPECT_EQ(pull().value_or(-1), 0);
}

TEST_F(SyncPull, RowsUnderAnotherKeyAreAllPassedOver) {
    table.add_row(remote_row("r1", "device-b", test::sync_key_text(2), "one", 2));
    table.add_row(remote_row("r2", "device-b", test::sync_key_text(2), "two", 1));
    // A key that opens nothing is not an error: the pull succeeds, and only the unreadable count
    // tells of it.
    EXPECT_EQ(report().value_or(SyncPullReport{-1, -1}), (SyncPullReport{.stored = 0, .unreadable = 2}));
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM clips"), 0);
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM sync_log"), 0);
    // With the right key beside them, only those two are unreadable.
    table.add_row(row("r3", "three", 3));
    EXPECT_EQ(report().value_or(SyncPullReport{-1, -1}), (SyncPullReport{.stored = 1, .unreadable = 2}));
}

TEST_F(SyncPull, TheDeviceIdGoesIntoTheQueryPercentEncoded) {
    // Each odd character could change the request if sent raw. The "&" would end the filter at
    // "neq.a", which leaves out the row of device "a" and lets this device's own row in; the "#"
    // would cut off everything after it.
    SyncHome odd(table, "a&b#c.d e");
    table.add_row(remote_row("own", "a&b#c.d e", odd.config().key_text, "own", 3));
    table.add_row(remote_row("ra", "a", odd.config().key_text, "from a", 2));
    table.add_row(remote_row("rb", "b", odd.config().key_text, "from b", 1));
    EXPECT_EQ(stored(sync_pull(odd.app(), odd.config())).value_or(-1), 2);
    EXPECT_EQ(odd.contents(), (std::vector<std::string>{"from a", "from b"}));
    ASSERT_EQ(table.requests().size(), 1u);
    EXPECT_EQ(table.requests()[0].target,
              "/rest/v1/brimel_clips?device_id=neq.a%26b%23c%2Ed%20e&order=created_at.desc&limit=100");
}

TEST_F(SyncPull, AnAnswerThatIsNotAJsonArrayFailsWhateverItsStatus) {
    table.add_row(row("r1", "never stored", 1));
    struct Case {
        int status;
        std::string body;
    };
    // An object, a cut-off array, an empty body, plain text, a JSON text, and an array with a byte
    // that is not UTF-8. The body alone decides: a 500 with an object gets the same error as a 200
    // with one.
    const Case cases[] = {
        {200, R"({"id":"r1"})"}, {500, R"({"message":"boom"})"}, {200, "[1,"}, {200, ""}, {502, "Bad Gateway"},
        {200, "\"text\""},       {200, "[\"\xff\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Stands in for the table's own answer to one GET, so each pull needs its own entry.
        table.server().enqueue("GET", FakeSyncTable::kPath, {.status = c.status, .body = c.body});
        EXPECT_EQ(test::error_text(pull()), "error decoding response body");
    }
    // The table's own refusal of a wrong anon key is such an object.
    SyncConfig wrong_anon_key = home.config();
    wrong_anon_key.anon_key = "not-the-key";
    EXPECT_EQ(test::error_text(sync_pull(home.app(), wrong_anon_key)), "error decoding response body");
    EXPECT_EQ(home.count("SELECT COUNT(*) FROM clips"), 0);

    // An empty array is a proper answer: nothing to store, and no error.
    table.server().enqueue("GET", FakeSyncTable::kPath, {.body = "[]"});
    EXPECT_EQ(pull().value_or(-1), 0);
}

// The table is down, then back on its port: the pull answers the client's text and stores and
// logs nothing; the next pull stores the rows.
TEST_F(SyncPull, ATableThatIsDownAnswersTheClientsTextAndTheNextPullStoresItsRows) {
    table.add_row(row("r1", "from b", 5));
    const std::string url = home.config().supabase_url + FakeSyncTable::kPath;
    table.server().go_down();
    // The client's text includes the time the attempt took, which differs from call to call, so it
    // is taken out of both sides.
    EXPECT_EQ(test::without_elapsed_time(test::error_text(pull())),
              test::without_elapsed_time(test::client_error_text({.url = url})));
    EXPECT_TRUE(clip_ids(home).empty());
    EXPECT_TRUE(log_rows(home).empty());

    table.server().come_back();
    // error_text gives this for a pull that succeeded with the value 1, so one check covers both
    // the success and the count.
    EXPECT_EQ(test::error_text(pull()), "<answered 1>");
    EXPECT_EQ(home.contents(), std::vector<std::string>{"from b"});
    ASSERT_EQ(log_rows(home).size(), 1u);
    EXPECT_EQ(log_rows(home)[0].remote_id, "r1");
}

TEST_F(SyncPull, AFailedRequestAnswersTheClientsText) {
    SyncConfig closed = home.config();
    closed.supabase_url = "http://127.0.0.1:" + std::to_string(test::unused_local_port());
    // Only the start is compared, because the port is picked anew for each run.
    EXPECT_THAT(test::error_text(sync_pull(home.app(), closed)), testing::StartsWith("Failed to connect to 127.0.0.1 port "));
}

}  // namespace
}  // namespace brimel::outbound
