#include "clipboard/capture_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clipboard/watcher.hpp"
#include "store/connection.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/gate.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::clipboard {
namespace {

using test::FakeApp;
using namespace std::chrono_literals;
using Notices = std::vector<std::pair<std::string, std::string>>;

constexpr int64_t kNow = 1'718'000'000'000;
const std::pair<std::string, std::string> kLockedNotice{"Brimel",
                                                        "Les copies ne sont plus enregistrees : database is locked"};
const std::pair<std::string, std::string> kStoredAgain{"Brimel", "Les copies sont de nouveau enregistrees"};

using test::eventually;

std::vector<std::string> stored_texts(sqlite3* db) {
    auto texts = store::query_list<std::string>(db, "SELECT content FROM clips ORDER BY rowid", {},
                                                [](const store::Statement& row) { return row.text(0); });
    return texts ? *texts : std::vector<std::string>{};
}

// The contents the clip-added events announced, in the order they came.
std::vector<std::string> announced(const FakeApp& app) {
    std::vector<std::string> out;
    for (const auto& e : app.events_named("clip-added"))
        out.push_back(SortedJson::parse(e.payload).at("content").get<std::string>());
    return out;
}

std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(stem + " " + std::to_string(i));
    return out;
}

size_t lines_with(const std::string& log, const std::string& line) {
    size_t found = 0;
    for (size_t at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1))
        if (at == 0 || log[at - 1] == '\n') ++found;
    return found;
}

// Copies `text` in another program and waits until the watcher has read it, as a user copying
// again finds the last copy read only if a read came between. False when no read came.
bool copy_and_wait_for_read(FakeApp& app, const std::string& text) {
    const int reads = app.fake_clipboard().reads();
    app.fake_clipboard().put_text(text);
    return eventually([&] { return app.fake_clipboard().reads() > reads; });
}

// A second connection to the program's database file holding its write lock, as a backup tool's
// BEGIN IMMEDIATE does, until released (or destroyed).
class WriteLockHolder {
public:
    explicit WriteLockHolder(FakeApp& app) {
        const std::string file = (app.folders().app_data() / "brimel.db").string();
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        conn_ = store::Connection(raw);
        auto begun = store::exec_batch(conn_, "BEGIN IMMEDIATE");
        EXPECT_TRUE(begun) << begun.error();
    }
    void release() {
        if (sqlite3_get_autocommit(conn_)) return;
        auto committed = store::exec_batch(conn_, "COMMIT");
        EXPECT_TRUE(committed) << committed.error();
    }
    ~WriteLockHolder() { release(); }

private:
    store::Connection conn_;
};

// --- a long trim ------------------------------------------------------------------------------------

void hold_at_gate(sqlite3_context* context, int, sqlite3_value**) {
    static_cast<test::Gate*>(sqlite3_user_data(context))->pass();
    sqlite3_result_null(context);
}

// The trim a capture starts is held in its first batch, with the database lock, for as long as
// the test keeps its gate shut: copies made meanwhile are read all the same, and stored once it
// lets go, and the trims after it keep the newest copies, never one made while they waited.
TEST(CaptureStore, ALongTrimDoesNotHoldUpTheReadingOfLaterCopies) {
    test::Gate trim_gate;  // outlives the connection that calls it
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    ASSERT_TRUE(store::exec_batch(db, "UPDATE settings SET value = '3' WHERE key = 'history_limit'"));
    ASSERT_TRUE(store::exec_batch(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                                      "INSERT INTO clips (id, content, content_type, created_at) "
                                      "SELECT 'old-' || i, 'old ' || i, 'text', i FROM n"));
    ASSERT_EQ(sqlite3_create_function(db, "hold_trim", 0, SQLITE_UTF8, &trim_gate, hold_at_gate, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(store::exec_batch(db, "CREATE TEMP TRIGGER held_trim AFTER DELETE ON clips BEGIN SELECT hold_trim(); END"));

    watch_clipboard(*app, std::chrono::hours(1));  // only changes start passes
    const std::vector<std::string> copies = numbered("copy", 5);
    app->fake_clipboard().put_text(copies[0]);
    ASSERT_TRUE(trim_gate.wait_for_arrival()) << "the first copy starts a trim";
    bool all_read = true;
    for (size_t i = 1; i < copies.size() && all_read; ++i) {
        all_read = copy_and_wait_for_read(*app, copies[i]);
        EXPECT_TRUE(all_read) << copies[i] << " is read while the trim runs";
    }
    trim_gate.open();
    if (!all_read) {
        app->runtime().shutdown();
        return;
    }

    ASSERT_TRUE(app->wait_for_events("clip-added", copies.size()));
    EXPECT_EQ(announced(*app), copies);
    const std::vector<std::string> newest = {"copy 2", "copy 3", "copy 4"};
    EXPECT_TRUE(eventually([&] { return stored_texts(app->locked_db()) == newest; }))
        << "the trims leave the newest copies";
    app->runtime().shutdown();
    EXPECT_EQ(stored_texts(app->locked_db()), newest);
}

// --- another program's write lock ------------------------------------------------------------------

// Whether each insert waits on the connection's busy timeout or fails at once and is tried again,
// the copies made while the lock is held are all stored once it is released, in the order copied,
// and the user, who lost nothing, is told nothing.
TEST(CaptureStore, CopiesMadeWhileAnotherConnectionHoldsTheWriteLockAreStoredAfterwardsInOrder) {
    struct Case {
        const char* name;
        int busy_timeout_ms;
    };
    const Case cases[] = {
        {"each try waits on the busy timeout", 5000},
        {"each try fails at once and is tried again", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        sqlite3_busy_timeout(app->raw_db(), c.busy_timeout_ms);
        watch_clipboard(*app, std::chrono::hours(1));
        const std::vector<std::string> copies = numbered("while locked", 5);
        testing::internal::CaptureStderr();
        {
            WriteLockHolder backup(*app);
            for (const auto& text : copies) EXPECT_TRUE(copy_and_wait_for_read(*app, text)) << text;
            EXPECT_TRUE(app->events_named("clip-added").empty()) << "nothing can be stored while it holds the lock";
        }
        const bool stored = app->wait_for_events("clip-added", copies.size());
        app->runtime().shutdown();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(stored) << log;
        EXPECT_EQ(announced(*app), copies);
        EXPECT_EQ(stored_texts(app->locked_db()), copies);
        EXPECT_EQ(log.find("DB insert error"), std::string::npos) << log;
        EXPECT_EQ(app->notices(), Notices{});
    }
}

TEST(CaptureStore, ALockHeldPastTheBoundIsToldOnceAndSoIsTheCopyStoredAfterIt) {
    auto app = FakeApp::create();
    sqlite3_busy_timeout(app->raw_db(), 0);
    watch_clipboard(*app, std::chrono::hours(1), BusyRetry{.pause = 5ms, .tell_after = 50ms});
    const std::vector<std::string> copies = numbered("held up", 3);
    testing::internal::CaptureStderr();
    {
        WriteLockHolder backup(*app);
        for (const auto& text : copies) EXPECT_TRUE(copy_and_wait_for_read(*app, text)) << text;
        EXPECT_TRUE(eventually([&] { return !app->notices().empty(); })) << "the user is told of the wait";
        EXPECT_EQ(app->notices(), Notices{kLockedNotice});
    }
    const bool stored = app->wait_for_events("clip-added", copies.size());
    app->runtime().shutdown();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stored) << log;
    EXPECT_EQ(stored_texts(app->locked_db()), copies);
    EXPECT_EQ(app->notices(), (Notices{kLockedNotice, kStoredAgain}));
    EXPECT_EQ(log,
              "[clipboard] copies wait for the database: database is locked\n"
              "[clipboard] DB insert error: database is locked\n");
}

// The reader goes on while the lock is held; past the bound a copy is dropped, told in the log
// each time and to the user once, and those that waited are stored when the lock goes.
TEST(CaptureStore, ACopyBeyondTheQueueIsDroppedWithALogLineAndTheNotice) {
    auto app = FakeApp::create();
    sqlite3_busy_timeout(app->raw_db(), 0);
    WatcherState state;
    state.store = CaptureStore::create(*app, BusyRetry{.pause = 5ms, .tell_after = std::chrono::hours(1)});
    const std::vector<std::string> copies = numbered("queued", static_cast<int>(kMostWaitingCaptures) + 2);
    const std::string dropped = std::to_string(kMostWaitingCaptures) + " copies already wait to be stored";
    testing::internal::CaptureStderr();
    {
        WriteLockHolder backup(*app);
        for (const auto& text : copies) {
            app->fake_clipboard().put_text(text);
            read_pass(*app, state);
        }
        EXPECT_EQ(app->notices(), (Notices{{"Brimel", std::string(kStoreFailedNoticePrefix) + dropped}}));
    }
    const bool settled = state.store->wait_until_settled(30s);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled) << log;
    EXPECT_EQ(lines_with(log, "[clipboard] copy dropped: " + dropped), 2u) << log;
    const std::vector<std::string> kept(copies.begin(), copies.begin() + kMostWaitingCaptures);
    EXPECT_EQ(stored_texts(app->locked_db()), kept);
    EXPECT_EQ(app->notices(), (Notices{{"Brimel", std::string(kStoreFailedNoticePrefix) + dropped}, kStoredAgain}));
}

// --- a refused image ----------------------------------------------------------------------------------

// The loop waits for a change once it has read what there is; an image the database refuses after
// that wait began is taken back all the same, and stored at its retry.
TEST(CaptureStore, AnImageRefusedWhileTheLoopWaitsForAChangeIsStoredAtItsRetry) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    ASSERT_TRUE(store::exec_batch(app->raw_db(),
                                  "CREATE TRIGGER refuse_images BEFORE INSERT ON clips "
                                  "WHEN NEW.content_type = 'image' BEGIN SELECT RAISE(ABORT, 'images refused'); END"));
    testing::internal::CaptureStderr();
    watch_clipboard(*app, 5ms);
    app->fake_clipboard().put_image(platform::ClipboardImage{2, 2, std::vector<uint8_t>(16, 7)});
    const bool refused = eventually([&] { return !app->notices().empty(); });
    ASSERT_TRUE(store::exec_batch(app->locked_db(), "DROP TRIGGER refuse_images"));
    set_fixed_now_ms(kNow + kImageRetryMs);
    const bool stored = app->wait_for_events("clip-added", 1);
    app->runtime().shutdown();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused) << log;
    EXPECT_TRUE(stored) << log;
    EXPECT_EQ(log, "[clipboard] DB insert error: images refused\n");
    auto clips = stored_texts(app->locked_db());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips[0].starts_with("images/")) << clips[0];
}

}  // namespace
}  // namespace brimel::clipboard
