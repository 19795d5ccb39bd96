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
#include "store/database.hpp"
#include "store/search.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/query_plan.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::store {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::FakeApp;
using test::TempDir;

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
        auto r = exec_batch(app_->locked_db(), statement.c_str());
        ASSERT_TRUE(r) << r.error();
    }
    int64_t count(const std::string& where) {
        return query_single_value<int64_t>(app_->locked_db(), "SELECT COUNT(*) FROM clips WHERE " + where).value_or(-1);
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
    ASSERT_TRUE(exec_batch(app->locked_db(), "UPDATE settings SET value = '5' WHERE key = 'history_limit'"));
    clipboard::WatcherState state;
    auto copy = [&](const std::string& text) {
        app->fake_clipboard().put_text(text);
        clipboard::watch_pass(*app, state);
        set_fixed_now_ms(now_ms() + kSecond);
    };
    for (int i = 0; i < 5; ++i) copy("before the change " + std::to_string(i));
    set_fixed_now_ms(now_ms() - 86'400'000);  // the clock goes back a day
    for (int i = 0; i < 5; ++i) copy("after the change " + std::to_string(i));

    const auto left = query_list<std::string>(app->locked_db(), "SELECT content FROM clips ORDER BY rowid", {},
                                              [](const Statement& row) { return row.text(0); });
    ASSERT_TRUE(left);
    EXPECT_THAT(*left, ::testing::ElementsAre("after the change 0", "after the change 1", "after the change 2",
                                              "after the change 3", "after the change 4"));

    // The clean-up command agrees: the older insertion goes, whatever its time says.
    ASSERT_TRUE(exec_batch(app->locked_db(), "UPDATE settings SET value = '2' WHERE key = 'history_limit'"));
    ASSERT_TRUE(exec_batch(app->locked_db(), "UPDATE clips SET created_at = 0 WHERE content = 'after the change 4'"));
    EXPECT_EQ(call(*app, "auto_cleanup_history"), "3");
    const auto kept = query_list<std::string>(app->locked_db(), "SELECT content FROM clips ORDER BY rowid", {},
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

// Expiries of every kind, with long runs of equal ones across the batches' borders: the sweep
// deletes exactly what "expires_at IS NOT NULL AND expires_at < now" names, as SQLite reads it.
TEST(ExpirySweep, DeletesExactlyTheExpiredClipsAcrossItsBatchesWhateverTheirExpiry) {
    const int64_t now = kNow + 10 * kManyClips;
    const struct {
        const char* expires_at;  // ?1 is now
        bool goes;
    } expiries[] = {
        {"?1 - 1", true},  // a fifth of the clips share this expiry
        {"?1 - 1", true},
        {"?1 - 60000 - rowid", true},  // the newest clips expired first
        {"?1", false},                 // due this very millisecond
        {"?1 + 1", false},
        {"NULL", false},
        {"?1 - 1.5", true},  // not an integer
        {"-1e300", true},
        {"-9223372036854775808", true},
        {"'soon'", false},  // a text sorts after every number
    };
    std::string cases = "CASE rowid % " + std::to_string(std::size(expiries));
    int64_t going = 0;
    for (size_t i = 0; i < std::size(expiries); ++i) {
        cases += " WHEN " + std::to_string(i) + " THEN " + expiries[i].expires_at;
        going += expiries[i].goes ? kManyClips / static_cast<int64_t>(std::size(expiries)) : 0;
    }
    ManyClips m;
    ASSERT_TRUE(execute(m.app().raw_db(), "UPDATE clips SET expires_at = " + cases + " END", {now}));
    const std::string expired = "expires_at IS NOT NULL AND expires_at < " + std::to_string(now);
    ASSERT_EQ(m.count(expired), going);

    EXPECT_EQ(delete_expired_clips(m.app().db(), now), going);
    EXPECT_EQ(m.count("TRUE"), kManyClips - going);
    EXPECT_EQ(m.count(expired), 0);
    EXPECT_EQ(query_single_value<int64_t>(m.app().raw_db(), "SELECT COUNT(*) FROM clips_fts").value_or(-1),
              kManyClips - going);
}

// Every statement the sweep runs on clips finds its rows by an index and in its order: none reads
// the history from its first row, or sorts it.
TEST(ExpirySweep, FindsTheExpiredClipsByTheirIndexAndASweepThatFindsNoneRunsOneLookUp) {
    const int64_t now = kNow + 10 * kManyClips;
    const struct {
        const char* name;
        const char* expired;  // the clips that expired at their creation
        int64_t deleted;
    } cases[] = {
        {"nothing expired", "FALSE", 0},
        {"a third expired, in several batches", "rowid % 3 = 0", kManyClips / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManyClips m;
        // Besides them, clips that are due only later, as secrets are.
        m.sql(std::string("UPDATE clips SET expires_at = CASE WHEN ") + c.expired + " THEN created_at ELSE " +
              std::to_string(now + 60'000) + " END WHERE " + c.expired + " OR rowid % 5 = 0");
        std::vector<std::string> statements;
        {
            test::StatementLog log(m.app().raw_db());
            EXPECT_EQ(delete_expired_clips(m.app().db(), now), c.deleted);
            statements = log.statements();
        }
        if (c.deleted == 0) EXPECT_EQ(statements.size(), 1u) << ::testing::PrintToString(statements);
        bool by_expiry = false;
        for (const auto& sql : statements) {
            if (sql.find(" clips ") == std::string::npos) continue;
            auto plan = test::query_plan(m.app().raw_db(), sql);
            ASSERT_TRUE(plan) << sql << ": " << plan.error();
            for (const auto& step : *plan) {
                EXPECT_FALSE(step.starts_with("SCAN ") && step != "SCAN CONSTANT ROW") << sql << ": " << step;
                EXPECT_THAT(step, ::testing::Not(::testing::HasSubstr("TEMP B-TREE"))) << sql;
                by_expiry = by_expiry || step.find("USING COVERING INDEX idx_clips_expires") != std::string::npos;
            }
        }
        EXPECT_TRUE(by_expiry) << ::testing::PrintToString(statements);
    }
}

int64_t count_in(sqlite3* db, const std::string& query) {
    auto n = query_single_value<int64_t>(db, query);
    EXPECT_TRUE(n) << query << ": " << n.error();
    return n.value_or(-1);
}

// On a connection of its own: one that has used the index keeps it open.
bool set_aside_index_opens(const fs::path& db_file) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(db_file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection conn(raw);
    EXPECT_EQ(opened, SQLITE_OK);
    return Statement::prepare(conn, std::string("SELECT COUNT(*) FROM ") + kFtsSetAside).has_value();
}

// What a start makes of a file a wipe left behind: it must find its index whole and searchable,
// with no trace of the wiped words and no old index left.
void expect_started_clean(const fs::path& db_file, int64_t searchable) {
    ::testing::internal::CaptureStderr();
    auto conn = init_database_at(db_file);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(conn) << conn.error();
    EXPECT_EQ(said, "");
    EXPECT_EQ(count_in(*conn, "SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'clips_fts_wiped%'"), 0);
    EXPECT_EQ(query_single_value<std::string>(*conn, "PRAGMA integrity_check").value_or(""), "ok");
    EXPECT_EQ(count_in(*conn, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'harbour'"), searchable);
    EXPECT_EQ(count_in(*conn, "SELECT COUNT(*) FROM clips_fts"), count_in(*conn, "SELECT COUNT(*) FROM clips"));
    EXPECT_EQ(read_setting_text(*conn, "fts_schema_version").value_or(std::nullopt),
              std::to_string(kFtsSchemaVersion));
    EXPECT_THAT(traces_of(kToken, db_file), ::testing::IsEmpty());
    // A set-aside index can be made, and dropped, again.
    EXPECT_EQ(set_fts_aside(*conn), true);
    EXPECT_TRUE(drop_set_aside_fts(*conn));
}

void add_harbour_clip(sqlite3* db, const std::string& id, const std::string& text) {
    ASSERT_TRUE(execute(db,
                        "INSERT INTO clips (id, content, content_type, tags, created_at) "
                        "VALUES (?1, ?2, 'text', '[]', 1)",
                        {id, "harbour " + text}));
}

// Killed, or out of disk, while it empties the old index's segments.
TEST(Wipe, ACutShortWipeLeavesAnOldIndexThatOpensAndTheNextStartRemovesItWithTheWipedWords) {
    TempDir dir;
    const fs::path db_file = dir.path() / "brimel.db";
    const fs::path killed = dir.path() / "killed" / "brimel.db";
    {
        auto conn = init_database_at(db_file);
        ASSERT_TRUE(conn) << conn.error();
        // Small pages make the index's rows many, so that emptying them takes several batches.
        ASSERT_TRUE(exec_batch(*conn, "INSERT INTO clips_fts (clips_fts, rank) VALUES ('pgsz', 64)"));
        add_harbour_clip(*conn, "secret", kToken);
        for (int i = 0; i < 1000; ++i)
            add_harbour_clip(*conn, "clip-" + std::to_string(i), "crane " + std::to_string(i));
        ASSERT_GT(count_in(*conn, "SELECT COUNT(*) FROM clips_fts_data"), 500);
        // The disk fills up at the index's last row, after the first batches went.
        const std::string last = std::to_string(count_in(*conn, "SELECT MAX(id) FROM clips_fts_data"));
        ASSERT_TRUE(exec_batch(*conn, ("CREATE TRIGGER disk_full BEFORE DELETE ON clips_fts_data WHEN old.id = " + last +
                                       " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                          .c_str()));
        DbState state(std::move(*conn));
        auto wiped = wipe_clips(state);
        ASSERT_FALSE(wiped);
        EXPECT_THAT(wiped.error(), ::testing::HasSubstr("database or disk is full"));
        EXPECT_EQ(count_in(state.lock_even_if_poisoned()->get(), "SELECT COUNT(*) FROM clips"), 0);
        // The files as a kill leaves them now, the log not yet written back.
        fs::create_directories(killed.parent_path());
        for (const char* suffix : {"", "-wal"}) fs::copy_file(db_file.string() + suffix, killed.string() + suffix);
        ASSERT_THAT(traces_of(kToken, killed), ::testing::Not(::testing::IsEmpty())) << "the words are left";
    }
    EXPECT_TRUE(set_aside_index_opens(db_file));
    expect_started_clean(db_file, 0);
    expect_started_clean(killed, 0);
}

// Left so by a wipe of an earlier version, or by a file that lost part of the old index: it cannot
// be opened, so it cannot be dropped as a table either.
TEST(Wipe, AStartRemovesAnOldIndexThatCannotOpenWithTheWipedWordsAndIndexesWhatIsLeft) {
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"its structure record and some segments gone",
         "DELETE FROM clips_fts_wiped_data WHERE id = 10 OR id % 3 = 0"},
        {"its structure record and its averages gone", "DELETE FROM clips_fts_wiped_data WHERE id IN (1, 10)"},
        {"its settings gone", "DELETE FROM clips_fts_wiped_config"},
        {"a table of its own gone", "DROP TABLE clips_fts_wiped_config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path db_file = dir.path() / "brimel.db";
        {
            auto conn = init_database_at(db_file);
            ASSERT_TRUE(conn) << conn.error();
            add_harbour_clip(*conn, "secret", kToken);
            for (int i = 0; i < kClipsAround; ++i)
                add_harbour_clip(*conn, "not-reached-" + std::to_string(i), "crane " + std::to_string(i));
            ASSERT_EQ(set_fts_aside(*conn), true);
            // The wipe had deleted the secret, then a copy came in, then it stopped.
            ASSERT_TRUE(execute(*conn, "DELETE FROM clips WHERE id = 'secret'"));
            add_harbour_clip(*conn, "copied-meanwhile", "pallet");
            ASSERT_TRUE(exec_batch(*conn, c.damage));
        }
        ASSERT_FALSE(set_aside_index_opens(db_file));
        ASSERT_THAT(traces_of(kToken, db_file), ::testing::Not(::testing::IsEmpty()));
        expect_started_clean(db_file, kClipsAround + 1);
    }
}

}  // namespace
}  // namespace brimel::store
