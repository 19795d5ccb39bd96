/*
 * Runs the two periodic jobs of the application against a fake app: deleting expired clips and
 * asking for a sync while the setting allows it. Each job is tested first as a single direct call
 * and then as a loop on the app's run time. Clips and settings are written straight to the raw
 * database, and the outcome is read from the remaining rows and the recorded events. The expiry
 * tests fix the clock and move it by hand, so which clips are due does not depend on real time,
 * although the loops' periods do pass in real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/background_loops.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"

namespace brimel {
namespace {

using test::FakeApp;
using namespace std::chrono_literals;

constexpr int64_t kNow = 1'710'324'000'000;  // 2024-03-13 10:00 UTC
constexpr auto kLongPeriod = std::chrono::hours(1);  // only the first tick runs within a test
// Short enough that many ticks pass within a test. Tests using it wait for a number of events
// instead of sleeping, since the exact number of ticks in a given time is not fixed.
constexpr auto kShortPeriod = 5ms;

// The defaults describe a plain text clip, so a fixture row only spells out what differs. Without
// an expires_at the column is stored as NULL.
struct ExpiringClip {
    std::string id;
    std::optional<int64_t> expires_at;
    std::string type = "text";
    bool starred = false;
    bool secret = false;
};

// The assertion ends only this helper, not the calling test; a failed insert is reported and the
// test goes on without the row.
void insert(sqlite3* db, const ExpiringClip& c) {
    store::SqlValue expires = c.expires_at ? store::SqlValue(*c.expires_at) : store::SqlValue(nullptr);
    auto r = store::execute(
        db,
        "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at, is_secret, expires_at) "
        "VALUES (?1, 'content ' || ?1, ?2, '[]', ?3, 0, ?4, ?5)",
        {c.id, c.type, int64_t{c.starred}, int64_t{c.secret}, expires});
    ASSERT_TRUE(r) << r.error();
}

// A failed query gives an empty set, just like an empty table, so an expectation of no clips
// cannot tell the two apart.
std::set<std::string> clip_ids(sqlite3* db) {
    auto ids = store::query_list<std::string>(db, "SELECT id FROM clips", {},
                                              [](const store::Statement& s) { return s.text(0); });
    return ids ? std::set<std::string>(ids->begin(), ids->end()) : std::set<std::string>{};
}

std::vector<std::string> payloads(const FakeApp& app, const std::string& event) {
    std::vector<std::string> out;
    for (const auto& e : app.events_named(event)) out.push_back(e.payload);
    return out;
}

// Deletes before inserting, so at most one row for the key remains whatever was set before. With
// nullopt the row stays absent, which is a different case from an empty text.
void set_sync_enabled(sqlite3* db, std::optional<std::string> value) {
    ASSERT_TRUE(store::execute(db, "DELETE FROM settings WHERE key = 'sync_enabled'"));
    if (value)
        ASSERT_TRUE(store::execute(db, "INSERT INTO settings (key, value) VALUES ('sync_enabled', ?1)", {*value}));
}

// Only expires_at decides, strictly before the current millisecond; starred, secret and image
// clips go alike, a NULL expiry never does.
void insert_sweep_fixture(sqlite3* db) {
    insert(db, {"long-gone", kNow - 60'000});
    insert(db, {"just-gone", kNow - 1});
    insert(db, {"starred", kNow - 1, "text", true});
    insert(db, {"secret", kNow - 1, "secret", false, true});
    insert(db, {"image", kNow - 1, "image"});
    // The boundary case: an expiry equal to the current millisecond is not yet in the past, so
    // this clip outlives the first sweep.
    insert(db, {"due-now", kNow});
    insert(db, {"future", kNow + 1});
    insert(db, {"never", std::nullopt});
}
const std::set<std::string> kSurvivors = {"due-now", "future", "never"};

TEST(ExpirySweep, DeletesClipsExpiredBeforeNowAndAnnouncesTheirNumberOnlyWhenAny) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    insert_sweep_fixture(app->raw_db());

    // The five are long-gone, just-gone, starred, secret and image.
    EXPECT_EQ(sweep_expired_clips(*app), 5);
    EXPECT_EQ(clip_ids(app->raw_db()), kSurvivors);
    EXPECT_EQ(payloads(*app, "clips-expired"), std::vector<std::string>{"5"});

    // At the same time a second sweep finds nothing, and the event count stays at one: a sweep
    // without deletions must not announce a zero.
    EXPECT_EQ(sweep_expired_clips(*app), 0);
    EXPECT_EQ(payloads(*app, "clips-expired").size(), 1u);

    // A lock left poisoned by a failed holder does not stop the sweep.
    app->db().mark_poisoned();
    // One millisecond later due-now lies in the past and goes, while future now equals the clock
    // and takes over the boundary case.
    set_fixed_now_ms(kNow + 1);
    EXPECT_EQ(sweep_expired_clips(*app), 1);
    EXPECT_EQ(clip_ids(app->raw_db()), (std::set<std::string>{"future", "never"}));
    EXPECT_EQ(payloads(*app, "clips-expired"), (std::vector<std::string>{"5", "1"}));
}

TEST(ExpirySweep, AFailedDeleteCountsAsNothingExpired) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    insert(app->raw_db(), {"gone", kNow - 1});
    // The trigger makes SQLite refuse every delete on the table, so the sweep meets a real
    // statement error although a clip is due.
    ASSERT_TRUE(store::exec_batch(
        app->raw_db(), "CREATE TRIGGER refuse BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_EQ(sweep_expired_clips(*app), 0);
    EXPECT_TRUE(app->events_named("clips-expired").empty());
    EXPECT_EQ(clip_ids(app->raw_db()), std::set<std::string>{"gone"});
}

TEST(ExpiryLoop, FirstTickRunsAtOnce) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    insert_sweep_fixture(app->raw_db());
    // The call returns while the loop goes on in the run time. With a period of an hour, the event
    // awaited next can only come from the first tick.
    expire_clips_loop(*app, kLongPeriod);
    ASSERT_TRUE(app->wait_for_events("clips-expired", 1));
    EXPECT_EQ(payloads(*app, "clips-expired"), std::vector<std::string>{"5"});
    EXPECT_EQ(clip_ids(app->raw_db()), kSurvivors);
}

TEST(ExpiryLoop, LaterTicksSweepLaterExpiriesAndQuietTicksSendNothing) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    insert(app->raw_db(), {"first", kNow - 1});
    insert(app->raw_db(), {"second", kNow + 1000});
    set_sync_enabled(app->raw_db(), "true");
    expire_clips_loop(*app, kShortPeriod);
    ASSERT_TRUE(app->wait_for_events("clips-expired", 1));
    // The sync tick on the same period shows that sweep ticks went by meanwhile.
    sync_tick_loop(*app, kShortPeriod);
    ASSERT_TRUE(app->wait_for_events("sync-requested", 10));
    // Ten sync ticks have passed and there is still one event, so the sweeps in between found
    // nothing due and kept silent.
    EXPECT_EQ(payloads(*app, "clips-expired"), std::vector<std::string>{"1"});

    // The second clip expires at kNow + 1000 and the comparison is strict, so 1001 is the first
    // offset at which it goes.
    set_fixed_now_ms(kNow + 1001);
    ASSERT_TRUE(app->wait_for_events("clips-expired", 2));
    EXPECT_EQ(payloads(*app, "clips-expired"), (std::vector<std::string>{"1", "1"}));
    EXPECT_TRUE(clip_ids(app->raw_db()).empty());
}

TEST(SyncTick, RequestsSyncOnlyForTheExactTextTrue) {
    auto app = FakeApp::create();
    // The setting is compared as exact text, without trimming, folding case or reading 1 as true.
    // An empty value and a missing row both mean off.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"true", true},    {"TRUE", false}, {"True", false}, {" true", false}, {"true ", false},
        {"1", false},      {"false", false}, {"", false},    {std::nullopt, false},
    };
    size_t expected_events = 0;
    for (const auto& [value, requests] : cases) {
        SCOPED_TRACE(value.value_or("<no row>"));
        set_sync_enabled(app->raw_db(), value);
        EXPECT_EQ(request_sync_if_enabled(*app), requests);
        // The bool adds 1 or 0, so the expected total grows only for a case that should send a
        // request.
        expected_events += requests;
        EXPECT_EQ(app->events_named("sync-requested").size(), expected_events);
    }
    EXPECT_EQ(payloads(*app, "sync-requested"), std::vector<std::string>{"null"});
}

TEST(SyncTick, ReadsTheSwitchThroughAPoisonedLock) {
    auto app = FakeApp::create();
    app->db().mark_poisoned();
    // The helper writes through the raw handle and so does not need the poisoned lock; only the
    // code under test goes through it. Trying false first shows that the value is really read and
    // that poisoning does not simply count as on.
    set_sync_enabled(app->raw_db(), "false");
    EXPECT_FALSE(request_sync_if_enabled(*app));
    set_sync_enabled(app->raw_db(), "true");
    EXPECT_TRUE(request_sync_if_enabled(*app));
    EXPECT_EQ(payloads(*app, "sync-requested"), std::vector<std::string>{"null"});
}

TEST(SyncLoop, TicksAtOnceThenEveryPeriodWhileEnabled) {
    auto once = FakeApp::create();
    set_sync_enabled(once->raw_db(), "true");
    sync_tick_loop(*once, kLongPeriod);
    ASSERT_TRUE(once->wait_for_events("sync-requested", 1));

    auto repeated = FakeApp::create();
    set_sync_enabled(repeated->raw_db(), "true");
    sync_tick_loop(*repeated, kShortPeriod);
    ASSERT_TRUE(repeated->wait_for_events("sync-requested", 3));
    for (const auto& p : payloads(*repeated, "sync-requested")) EXPECT_EQ(p, "null");
}

TEST(SyncLoop, SwitchingSyncOnTakesEffectAtALaterTick) {
    auto app = FakeApp::create();
    set_sync_enabled(app->raw_db(), "false");
    sync_tick_loop(*app, kShortPeriod);
    // The loop is already running with the switch off, so these events can only come if the
    // setting is read again on later ticks.
    set_sync_enabled(app->raw_db(), "true");
    EXPECT_TRUE(app->wait_for_events("sync-requested", 2));
}

TEST(BackgroundLoops, EndWhenTheRunTimeShutsDown) {
    auto app = FakeApp::create();
    set_sync_enabled(app->raw_db(), "true");
    expire_clips_loop(*app, kShortPeriod);
    sync_tick_loop(*app, kShortPeriod);
    expire_clips_loop(*app, kLongPeriod);
    sync_tick_loop(*app, kLongPeriod);
    // The hourly loop supplies one event at most, so reaching four proves that the short loop is
    // ticking when the shutdown begins.
    ASSERT_TRUE(app->wait_for_events("sync-requested", 4));
    // Shutdown runs on its own thread so that the wait for it can be limited. The two hourly loops
    // are then in the middle of a long pause, which the shutdown must cut short to finish within
    // ten seconds.
    auto done = std::async(std::launch::async, [&] { app->runtime().shutdown(); });
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace brimel
