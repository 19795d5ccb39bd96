#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clipboard/watcher.hpp"
#include "core/background_loops.hpp"
#include "outbound/delivery_store.hpp"
#include "outbound/webhook_payload.hpp"
#include "store/clip_deletion.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::store {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::FakeApp;

constexpr int64_t kNow = 1'718'000'000'000;  // 2024-06-10 06:13:20 UTC
constexpr int64_t kSecond = 1000;
constexpr int64_t kPastTheSecretTtl = 31 * 60'000;  // the default lifetime is 30 minutes

// Forty characters that the detector takes for a GitHub token; its 36-character tail is one term
// of the full-text index.
constexpr const char* kToken = "ghp_2iQnfEf3V1oCW35xwEeVxaZhRJqcaxN1tXxs";
constexpr const char* kOtherToken = "ghp_E8aEmQiLy2Nm5pffIjANSTY4cZbTVPmkxNPd";
// The index keeps terms and their prefixes, in lower case: any piece this long, in either case,
// counts as a trace.
constexpr size_t kTracePiece = 8;
constexpr int kClipsAround = 12;  // ordinary clips before and after the target

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Where the token, or a piece of it of kTracePiece characters, lies in the database's files.
std::vector<std::string> traces_of(const std::string& token, const fs::path& db_file) {
    std::vector<std::string> found;
    const std::string wanted = ascii_lower(token);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = db_file.string() + suffix;
        const std::string bytes = ascii_lower(test::read_file(file));
        for (size_t at = 0; at + kTracePiece <= wanted.size(); ++at) {
            const std::string piece = wanted.substr(at, kTracePiece);
            for (size_t pos = bytes.find(piece); pos != std::string::npos; pos = bytes.find(piece, pos + 1))
                found.push_back(file.filename().string() + "@" + std::to_string(pos) + ": " + piece);
        }
    }
    return found;
}

// A history of ordinary clips with the target in its middle, on a clock that moves one second
// per clip. Every use of the connection takes the lock: follow-up tasks of a capture may hold it.
class History {
public:
    explicit History(bool secret_target) : clock_(kNow), app_(FakeApp::create()) {
        for (int i = 0; i < kClipsAround; ++i) add_ordinary("before-" + std::to_string(i));
        if (secret_target) {
            // Captured as the watcher captures it: detected, stored with its expiry, announced.
            app_->fake_clipboard().put_text(kToken);
            clipboard::watch_pass(*app_, state_);
            target_ = sql_text("SELECT id FROM clips WHERE is_secret = 1");
            tick();
        } else {
            target_ = "ordinary-target";
            add_ordinary(target_);
        }
        // What the automatic checkpoint does now and then: the file gets its copies too.
        sql("PRAGMA wal_checkpoint(PASSIVE)");
        for (int i = 0; i < kClipsAround; ++i) add_ordinary("after-" + std::to_string(i));
    }

    FakeApp& app() { return *app_; }
    clipboard::WatcherState& watcher() { return state_; }
    const std::string& target() const { return target_; }
    fs::path db_file() const { return app_->folders().app_data() / "brimel.db"; }

    void sql(const std::string& statement) {
        auto db = app_->db().lock_even_if_poisoned();
        auto r = exec_batch(db->get(), statement.c_str());
        ASSERT_TRUE(r) << r.error();
    }
    std::string sql_text(const std::string& query) {
        auto db = app_->db().lock_even_if_poisoned();
        return query_single_value<std::string>(db->get(), query).value_or("<none>");
    }
    int64_t sql_count(const std::string& query) {
        auto db = app_->db().lock_even_if_poisoned();
        return query_single_value<int64_t>(db->get(), query).value_or(-1);
    }
    void set_setting(const std::string& key, const std::string& value) {
        sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('" + key + "', '" + value + "')");
    }
    void tick() { set_fixed_now_ms(now_ms() + kSecond); }

private:
    void add_ordinary(const std::string& id) {
        sql("INSERT INTO clips (id, content, content_type, tags, is_starred, is_secret, created_at) VALUES ('" + id +
            "', 'notes about the harbour crane " + id + "', 'text', '[]', 0, 0, " + std::to_string(now_ms()) + ")");
        tick();
    }

    ScopedFixedClock clock_;
    std::unique_ptr<FakeApp> app_;
    clipboard::WatcherState state_;
    std::string target_;
};

struct DeletingPath {
    const char* name;
    bool keeps_others;  // whether the ordinary clips after the target survive
    // Deletes the target (and perhaps others) this way, checking the path's usual answer.
    std::function<void(History&)> remove;
};

const std::vector<DeletingPath>& deleting_paths() {
    static const std::vector<DeletingPath> paths = {
        {"the expiry sweep", true,
         [](History& h) {
             if (h.sql_count("SELECT COUNT(*) FROM clips WHERE expires_at IS NOT NULL") == 0)
                 ASSERT_EQ(call(h.app(), "set_clip_ttl", {{"clipId", h.target()}, {"minutes", 30}}), "null");
             set_fixed_now_ms(now_ms() + kPastTheSecretTtl);
             EXPECT_EQ(sweep_expired_clips(h.app()), 1);
         }},
        {"delete_clip", true,
         [](History& h) { EXPECT_EQ(call(h.app(), "delete_clip", {{"clipId", h.target()}}), "null"); }},
        {"wipe_all_clips", false,
         [](History& h) { EXPECT_EQ(call(h.app(), "wipe_all_clips"), std::to_string(2 * kClipsAround + 1)); }},
        {"auto_cleanup_history", true,
         [](History& h) {
             h.set_setting("history_limit", std::to_string(kClipsAround));
             EXPECT_EQ(call(h.app(), "auto_cleanup_history"), std::to_string(kClipsAround + 1));
         }},
        {"the watcher's pruning", true,
         [](History& h) {
             h.set_setting("history_limit", std::to_string(kClipsAround + 1));
             h.app().fake_clipboard().put_text("a newer copy");
             clipboard::watch_pass(h.app(), h.watcher());
             EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM clips"), kClipsAround + 1);
         }},
        {"dev_reset_test_db", false,
         [](History& h) {
             test::ScopedEnv test_mode("BRIMEL_TEST_MODE", "1");
             EXPECT_EQ(call(h.app(), "dev_reset_test_db"), "null");
         }},
    };
    return paths;
}

void expect_target_gone_and_others_searchable(History& h, const DeletingPath& path) {
    EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM clips WHERE id = '" + h.target() + "'"), 0);
    EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM clips_fts WHERE clip_id = '" + h.target() + "'"), 0);
    if (path.keeps_others) {
        // The merged index still finds what is left.
        EXPECT_THAT(call(h.app(), "search_clips", {{"query", "crane after-3"}}).value_or(""),
                    ::testing::HasSubstr("\"after-3\""));
    }
}

TEST(SecretDeletion, NoPieceOfTheSecretIsLeftInTheDatabaseFilesWhicheverWayItGoes) {
    for (const auto& path : deleting_paths()) {
        SCOPED_TRACE(path.name);
        History h(/*secret_target=*/true);
        ASSERT_EQ(h.sql_count("SELECT COUNT(*) FROM clips WHERE is_secret = 1 AND content = '" +
                              std::string(kToken) + "'"),
                  1);
        ASSERT_FALSE(traces_of(kToken, h.db_file()).empty()) << "the check sees the stored secret";

        path.remove(h);

        expect_target_gone_and_others_searchable(h, path);
        EXPECT_THAT(traces_of(kToken, h.db_file()), ::testing::IsEmpty());
    }
}

TEST(SecretDeletion, OrdinaryDeletionsWorkAsBeforeWithoutTheScrub) {
    for (const auto& path : deleting_paths()) {
        SCOPED_TRACE(path.name);
        History h(/*secret_target=*/false);
        path.remove(h);
        expect_target_gone_and_others_searchable(h, path);
        // No checkpoint ran: the log still holds the deletion, as after any other write.
        EXPECT_GT(fs::file_size(h.db_file().string() + "-wal"), 0u);
    }
}

constexpr const char* kSurvivor = "after-3";  // a clip every path but the wipes keeps

// Deliveries as the queue leaves them: the target's first delivered and its second still pending
// (waiting for a receiver that is down), and one delivered for a clip that stays. Written back
// into the file too, as the automatic checkpoint would.
void journal_deliveries(History& h) {
    const std::string target_text = h.sql_text("SELECT content FROM clips WHERE id = '" + h.target() + "'");
    const std::string target_type = h.sql_text("SELECT content_type FROM clips WHERE id = '" + h.target() + "'");
    {
        auto db = h.app().db().lock_even_if_poisoned();
        const struct {
            std::string clip, content, type;
            bool delivered;
        } rows[] = {{h.target(), target_text, target_type, true},
                    {h.target(), target_text, target_type, false},
                    {kSurvivor, "crane", "text", true}};
        for (const auto& row : rows) {
            const std::string payload =
                to_json_text(outbound::build_webhook_payload(row.clip, row.content, row.type, "brimel"));
            auto id = outbound::insert_delivery(db->get(), std::nullopt, row.clip, "http://127.0.0.1:9/hook", payload);
            ASSERT_TRUE(id) << id.error();
            if (row.delivered) ASSERT_EQ(outbound::mark_delivery_delivered(db->get(), *id, 1, 204).value_or(0), 1);
        }
    }
    h.sql("PRAGMA wal_checkpoint(PASSIVE)");
}

TEST(ClipDeletion, AClipsDeliveriesGoWithItAndASecretsLeaveNoPieceOfItWhicheverWayItGoes) {
    for (bool secret : {true, false}) {
        for (const auto& path : deleting_paths()) {
            SCOPED_TRACE(std::string(path.name) + (secret ? " of a secret" : " of an ordinary clip"));
            History h(secret);
            journal_deliveries(h);
            ASSERT_EQ(h.sql_count("SELECT COUNT(*) FROM webhook_deliveries WHERE clip_id = '" + h.target() + "'"), 2);

            path.remove(h);

            EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM webhook_deliveries WHERE clip_id = '" + h.target() + "'"), 0);
            EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM webhook_deliveries WHERE clip_id = '" +
                                  std::string(kSurvivor) + "'"),
                      path.keeps_others ? 1 : 0);
            // The clip's own text leaves none (above): any piece found is the journal's.
            if (secret) EXPECT_THAT(traces_of(kToken, h.db_file()), ::testing::IsEmpty());
        }
    }
}

TEST(SecretDeletion, AScrubHeldUpByAnotherReaderLeavesTheAnswerAndTheNextScrubFinishesIt) {
    History h(/*secret_target=*/true);
    // Another process reading the file keeps the log from being truncated.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(h.db_file().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Connection reader_conn(reader);
    ASSERT_TRUE(exec_batch(reader, "BEGIN; SELECT COUNT(*) FROM clips;"));
    sqlite3_busy_timeout(h.app().raw_db(), 0);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(h.app(), "delete_clip", {{"clipId", h.target()}}), "null");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("[store] scrub after deleting a secret failed"));
    EXPECT_EQ(h.sql_count("SELECT COUNT(*) FROM clips"), 2 * kClipsAround);
    EXPECT_THAT(traces_of(kToken, h.db_file()), ::testing::Not(::testing::IsEmpty()));

    ASSERT_TRUE(exec_batch(reader, "COMMIT;"));
    h.app().fake_clipboard().put_text(kOtherToken);
    clipboard::watch_pass(h.app(), h.watcher());
    const std::string other = h.sql_text("SELECT id FROM clips WHERE is_secret = 1");
    EXPECT_EQ(call(h.app(), "delete_clip", {{"clipId", other}}), "null");
    EXPECT_THAT(traces_of(kToken, h.db_file()), ::testing::IsEmpty());
    EXPECT_THAT(traces_of(kOtherToken, h.db_file()), ::testing::IsEmpty());
}

TEST(SecretDeletion, AFlagThatCannotBeReadCountsAsASecret) {
    History h(/*secret_target=*/true);
    h.sql("UPDATE clips SET is_secret = 'yes' WHERE id = '" + h.target() + "'");
    auto db = h.app().db().lock_even_if_poisoned();
    EXPECT_EQ(delete_clip(db->get(), h.target()), 1);
    EXPECT_THAT(traces_of(kToken, h.db_file()), ::testing::IsEmpty());
}

// Enough clips for several batches of the bulk deletions.
constexpr int kManyClips = 3000;
constexpr int kKept = 100;

// kManyClips ordinary clips, inserted oldest first: clip-1 has the lowest rowid.
class ManyClips {
public:
    ManyClips() : app_(FakeApp::create()) {
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kManyClips) +
            ") INSERT INTO clips (id, content, content_type, tags, is_starred, is_secret, created_at) "
            "SELECT 'clip-' || i, 'stacked pallets ' || i, 'text', '[]', 0, 0, " +
            std::to_string(kNow) + " + i FROM n");
    }
    FakeApp& app() { return *app_; }
    void sql(const std::string& statement) {
        auto r = exec_batch(app_->raw_db(), statement.c_str());
        ASSERT_TRUE(r) << r.error();
    }
    int64_t count(const std::string& where) {
        return query_single_value<int64_t>(app_->raw_db(), "SELECT COUNT(*) FROM clips WHERE " + where).value_or(-1);
    }

private:
    std::unique_ptr<FakeApp> app_;
};

struct BulkPath {
    const char* name;
    std::function<void(ManyClips&)> prepare;
    std::function<std::string(ManyClips&)> run;  // the command's answer, or the count deleted
    int64_t deleted;
    const char* survivors;  // a WHERE clause every clip left must meet, and that all of them meet
};

TEST(BulkDeletion, EveryBulkPathDeletesAllItShouldAcrossItsBatches) {
    ScopedFixedClock clock(kNow + 10 * kManyClips);
    const std::string newest_kept = "rowid > " + std::to_string(kManyClips - kKept);
    const std::vector<BulkPath> paths = {
        {"wipe_all_clips", [](ManyClips&) {}, [](ManyClips& m) { return call(m.app(), "wipe_all_clips").value_or(""); },
         kManyClips, "0"},
        {"auto_cleanup_history",
         [](ManyClips& m) {
             m.sql("UPDATE settings SET value = '" + std::to_string(kKept) + "' WHERE key = 'history_limit'");
             m.sql("UPDATE clips SET is_starred = 1 WHERE id IN ('clip-1', 'clip-2')");
         },
         [](ManyClips& m) { return call(m.app(), "auto_cleanup_history").value_or(""); }, kManyClips - kKept - 2,
         "is_starred = 1 OR rowid > 2900"},
        {"the expiry sweep",
         [](ManyClips& m) { m.sql("UPDATE clips SET expires_at = created_at WHERE rowid <= 2990"); },
         [](ManyClips& m) { return std::to_string(sweep_expired_clips(m.app())); }, 2990, "expires_at IS NULL"},
        {"the watcher's pruning",
         [](ManyClips& m) {
             m.sql("UPDATE settings SET value = '" + std::to_string(kKept) + "' WHERE key = 'history_limit'");
         },
         [](ManyClips& m) {
             m.app().fake_clipboard().put_text("one more pallet");
             clipboard::WatcherState state;
             clipboard::watch_pass(m.app(), state);
             return std::to_string(kManyClips + 1 - m.count("TRUE"));
         },
         kManyClips - kKept + 1, "rowid > 2901"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        ManyClips m;
        path.prepare(m);
        const int64_t before = m.count("TRUE");
        EXPECT_EQ(path.run(m), std::to_string(path.deleted));
        const int64_t left = m.count("TRUE");
        EXPECT_EQ(left, before - path.deleted + (std::string(path.name) == "the watcher's pruning" ? 1 : 0));
        EXPECT_EQ(m.count(path.survivors), left);
        // The index lost exactly the deleted clips' rows.
        EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "SELECT COUNT(*) FROM clips_fts").value_or(-1), left);
        // Its batches commit without a sync or a checkpoint each; the connection gets its own
        // settings back.
        EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "PRAGMA synchronous").value_or(-1), 2);
        EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "PRAGMA wal_autocheckpoint").value_or(-1), 1000);
    }
}

TEST(HistoryTrim, KeepsTheCopiesJustMadeWhenTheClockWasSetBack) {
    ScopedFixedClock clock(kNow);
    auto app = FakeApp::create();
    ASSERT_TRUE(exec_batch(app->raw_db(), "UPDATE settings SET value = '5' WHERE key = 'history_limit'"));
    clipboard::WatcherState state;
    auto copy = [&](const std::string& text) {
        app->fake_clipboard().put_text(text);
        clipboard::watch_pass(*app, state);
        set_fixed_now_ms(now_ms() + kSecond);
    };
    for (int i = 0; i < 5; ++i) copy("before the change " + std::to_string(i));
    set_fixed_now_ms(now_ms() - 86'400'000);  // the clock goes back a day
    for (int i = 0; i < 5; ++i) copy("after the change " + std::to_string(i));

    const auto left = query_list<std::string>(app->raw_db(), "SELECT content FROM clips ORDER BY rowid", {},
                                              [](const Statement& row) { return row.text(0); });
    ASSERT_TRUE(left);
    EXPECT_THAT(*left, ::testing::ElementsAre("after the change 0", "after the change 1", "after the change 2",
                                              "after the change 3", "after the change 4"));

    // The clean-up command agrees: the older insertion goes, whatever its time says.
    ASSERT_TRUE(exec_batch(app->raw_db(), "UPDATE settings SET value = '2' WHERE key = 'history_limit'"));
    ASSERT_TRUE(exec_batch(app->raw_db(), "UPDATE clips SET created_at = 0 WHERE content = 'after the change 4'"));
    EXPECT_EQ(call(*app, "auto_cleanup_history"), "3");
    const auto kept = query_list<std::string>(app->raw_db(), "SELECT content FROM clips ORDER BY rowid", {},
                                              [](const Statement& row) { return row.text(0); });
    ASSERT_TRUE(kept);
    EXPECT_THAT(*kept, ::testing::ElementsAre("after the change 3", "after the change 4"));
}


TEST(Wipe, LeavesNoOldIndexAndKeepsWhatWasCopiedMeanwhileSearchable) {
    ManyClips m;
    auto wiped = wipe_clips(m.app().db());
    ASSERT_TRUE(wiped) << wiped.error();
    EXPECT_EQ(*wiped, kManyClips);
    EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(),
                                          "SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'clips_fts_wiped%'")
                  .value_or(-1),
              0);
    m.sql("INSERT INTO clips (id, content, content_type, tags, created_at) VALUES ('after', 'stacked boxes', 'text', "
          "'[]', 1)");
    EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH "
                                                            "'stacked'")
                  .value_or(-1),
              1);
}

TEST(Wipe, AWipeThatFailsHalfwayLeavesTheClipsItDidNotReachSearchable) {
    ManyClips m;
    m.sql("CREATE TRIGGER disk_full BEFORE DELETE ON clips WHEN old.id = 'clip-2000' BEGIN "
          "SELECT RAISE(ABORT, 'database or disk is full'); END");
    auto wiped = wipe_clips(m.app().db());
    ASSERT_FALSE(wiped);
    EXPECT_THAT(wiped.error(), ::testing::HasSubstr("database or disk is full"));
    const int64_t left = m.count("TRUE");
    EXPECT_GT(left, kManyClips - 2000);
    EXPECT_LT(left, kManyClips);
    EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH "
                                                            "'pallets'")
                  .value_or(-1),
              left);
}

}  // namespace
}  // namespace brimel::store
