/*
 * Checks the tray icon's tooltip: the text made from a clip count, and the listener that sets it
 * anew for each clip-added event. The listener gets its setter as a callback, so the tests record
 * texts instead of needing a real tray. Clips are inserted directly into the database, which sends
 * no event, and the tests then emit the event themselves. The setter has run by the time emit
 * returns, so nothing here waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "core/tray_tooltip.hpp"

namespace brimel {
namespace {

using test::FakeApp;
using namespace std::chrono_literals;

TEST(TrayTooltipText, EmDashAndPluralForEveryCount) {
    const struct {
        int64_t count;
        const char* text;
    } cases[] = {
        {0, "Brimel \xE2\x80\x94 0 clips"},
        {1, "Brimel \xE2\x80\x94 1 clips"},
        {42, "Brimel \xE2\x80\x94 42 clips"},
        {1234567, "Brimel \xE2\x80\x94 1234567 clips"},
    };
    for (const auto& c : cases) EXPECT_EQ(tray_tooltip_text(c.count), c.text) << c.count;
    EXPECT_STREQ(kTrayTooltipAtStart, "Brimel");
}

void insert_clip(sqlite3* db, const std::string& id, const std::string& type, bool starred, bool secret) {
    auto r = store::execute(db,
                            "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at, is_secret) "
                            "VALUES (?1, 'c', ?2, '[]', ?3, 0, ?4)",
                            {id, type, int64_t{starred}, int64_t{secret}});
    ASSERT_TRUE(r) << r.error();
}

// Guarded by a mutex so that the setter could be called from any thread. texts() returns a copy,
// which stays valid after the lock is released.
class TooltipRecorder {
public:
    void set(const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

TEST(TrayTooltipListener, EachClipAddedSetsTheCountOfAllClips) {
    auto app = FakeApp::create();
    TooltipRecorder recorder;
    listen_tray_tooltip(*app, [&](const std::string& text) { recorder.set(text); });
    EXPECT_TRUE(recorder.texts().empty()) << "nothing before the first clip-added, even with clips stored";

    insert_clip(app->raw_db(), "a", "text", false, false);
    insert_clip(app->raw_db(), "b", "secret", false, true);
    insert_clip(app->raw_db(), "c", "image", true, false);
    // The three inserts sent no event, so this single one leads to one text, with the count of the
    // whole table: starred, secret and image clips included.
    app->emit("clip-added", R"({"id":"c"})");
    ASSERT_TRUE(store::execute(app->raw_db(), "DELETE FROM clips"));
    app->emit("clip-added", "null");  // the payload is not looked at
    // An event of another name must add no text; the expected list below ends with the zero of the
    // event before it.
    app->emit("clip-updated", R"({"id":"a"})");

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{tray_tooltip_text(3), tray_tooltip_text(0)}));
}

TEST(TrayTooltipListener, DatabaseFailuresCountAsZero) {
    auto app = FakeApp::create();
    insert_clip(app->raw_db(), "a", "text", false, false);
    TooltipRecorder recorder;
    listen_tray_tooltip(*app, [&](const std::string& text) { recorder.set(text); });

    // With the table renamed, the count query fails. One clip is stored, so a zero can only come
    // from the failure and not from a true count.
    ASSERT_TRUE(store::execute(app->raw_db(), "ALTER TABLE clips RENAME TO clips_elsewhere"));
    app->emit("clip-added", "null");
    // Put back first, so that the poisoned lock is the only thing wrong for the second event.
    ASSERT_TRUE(store::execute(app->raw_db(), "ALTER TABLE clips_elsewhere RENAME TO clips"));
    app->db().mark_poisoned();
    app->emit("clip-added", "null");

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{tray_tooltip_text(0), tray_tooltip_text(0)}));
}

TEST(TrayTooltipListener, TheLockIsFreeWhileTheTrayIsTouched) {
    auto app = FakeApp::create();
    bool lock_was_free = false;
    listen_tray_tooltip(*app, [&](const std::string&) {
        // Another thread must get the lock while the setter runs on the emitting thread.
        auto other = std::async(std::launch::async, [&] { return app->db().lock().has_value(); });
        // get() is reached only once the result is ready. If the listener still held the lock
        // here, the other thread would be stuck and the limited wait would give false.
        lock_was_free = other.wait_for(10s) == std::future_status::ready && other.get();
    });
    app->emit("clip-added", "null");
    EXPECT_TRUE(lock_was_free);
}

}  // namespace
}  // namespace brimel
