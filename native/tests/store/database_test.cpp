/*
 * Starts databases in temporary folders with init_database_at and reads back what each start left:
 * schema, settings, rows, query plans, diagnostics and file modes. Tests of a later start first
 * shape the file in an inner block, through an earlier start or a plain connection, and the end of
 * that block closes it before the start under test. The reading helpers record a failure without
 * stopping the test and hand back an empty value, so the comparison after them fails too. The last
 * tests set the process umask and check permissions while the database is still open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clipboard/watcher.hpp"
#include "core/secrets_setup.hpp"
#include "store/database.hpp"
#include "store/database_header.hpp"
#include "store/project_store.hpp"
#include "store/records.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/query_plan.hpp"
#include "support/sample_database.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::store {
namespace {

using test::query_plan;
using test::TempDir;

using test::ScopedEnv;

using SchemaRow = std::tuple<std::string, std::string, std::string>;  // type, name, sql

// The sort by type and name makes two results comparable with ==. SQLite stores NULL as the sql of
// the indexes it makes itself, so COALESCE turns that into an empty text that s.text can read.
std::vector<SchemaRow> schema(sqlite3* db) {
    auto rows = query_list<SchemaRow>(
        db, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY type, name", {},
        [](const Statement& s) -> Result<SchemaRow> { return SchemaRow{TRY(s.text(0)), TRY(s.text(1)), TRY(s.text(2))}; });
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<SchemaRow>{});
}

std::set<std::string> names_of_type(sqlite3* db, const std::string& type) {
    std::set<std::string> out;
    for (const auto& [t, name, sql] : schema(db))
        if (t == type) out.insert(name);
    return out;
}

std::map<std::string, std::string> settings(sqlite3* db) {
    using Row = std::pair<std::string, std::string>;
    auto rows = query_list<Row>(db, "SELECT key, value FROM settings", {},
                                [](const Statement& s) -> Result<Row> { return Row{TRY(s.text(0)), TRY(s.text(1))}; });
    EXPECT_TRUE(rows) << rows.error();
    std::map<std::string, std::string> out;
    for (auto& [k, v] : rows.value_or(std::vector<Row>{})) out[k] = v;
    return out;
}

std::vector<std::string> columns(sqlite3* db, const std::string& table) {
    auto rows = query_list<std::string>(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table},
                                        [](const Statement& s) { return s.text(0); });
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<std::string>{});
}

// A failed start is recorded but does not end the test: the caller gets an empty Connection. A
// test that must not go on with one has to check conn.get() itself.
Connection start(const std::filesystem::path& path) {
    auto conn = init_database_at(path);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : Connection();
}

// ASSERT_TRUE only leaves this helper. The calling test goes on after a failed batch, with the
// failure recorded.
void run(sqlite3* db, const std::string& sql) {
    auto st = exec_batch(db, sql.c_str());
    ASSERT_TRUE(st) << sql << ": " << st.error();
}

// A plain connection to a file, as an older version of the program or a user's tool would open it.
Connection open_plain(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // sqlite3_open usually gives a handle even when it fails, so the handle goes to a Connection
    // in either case. Nothing is created or migrated here, which lets a test lay down tables of
    // its own before the first start.
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    return Connection(raw);
}

TEST(InitDatabase, FreshFolderGetsTheWholeSchemaTheInboxAndTheDefaults) {
    TempDir dir;
    const auto path = dir.path() / "roaming" / platform::kAppIdentifier / "brimel.db";
    // The two clock readings enclose the start, so the Inbox's creation time can be checked as a
    // range without knowing it exactly.
    const int64_t before = now_ms();
    Connection conn = start(path);
    const int64_t after = now_ms();
    ASSERT_TRUE(conn.get());
    EXPECT_TRUE(std::filesystem::exists(path));

    // The comparison is exact, so a table added to the schema must be added here. The clips_fts_
    // names are the tables FTS5 keeps for its index, and SQLite makes sqlite_sequence for
    // AUTOINCREMENT.
    EXPECT_EQ(names_of_type(conn, "table"),
              (std::set<std::string>{"clips", "clips_fts", "clips_fts_config", "clips_fts_content", "clips_fts_data",
                                     "clips_fts_docsize", "clips_fts_idx", "credentials", "projects", "rules",
                                     "settings", "sqlite_sequence", "sync_log", "vault_items", "webhook_deliveries",
                                     "webhooks"}));
    EXPECT_EQ(names_of_type(conn, "trigger"),
              (std::set<std::string>{"clips_deliveries_ad", "clips_fts_ad", "clips_fts_ai", "clips_fts_au"}));
    std::set<std::string> indexes;
    // SQLite makes the sqlite_autoindex_ entries itself for primary keys and unique columns;
    // leaving them out keeps the list to the indexes the schema names.
    for (const auto& name : names_of_type(conn, "index"))
        if (!name.starts_with("sqlite_autoindex_")) indexes.insert(name);
    EXPECT_EQ(indexes, (std::set<std::string>{"idx_clips_created", "idx_clips_expires", "idx_clips_project",
                                              "idx_clips_secret", "idx_vault_folder_updated", "idx_vault_shortcut",
                                              "idx_webhook_deliveries_clip", "idx_webhook_deliveries_retry",
                                              "idx_webhook_deliveries_webhook"}));

    EXPECT_EQ(columns(conn, "clips"),
              (std::vector<std::string>{"id", "content", "content_type", "project_id", "source_app", "source_url",
                                        "tags", "is_starred", "created_at", "expires_at", "is_secret", "summary"}));
    EXPECT_EQ(columns(conn, "webhook_deliveries"),
              (std::vector<std::string>{"id", "webhook_id", "clip_id", "url", "payload", "status", "attempt",
                                        "max_attempts", "status_code", "error_message", "next_retry_at",
                                        "created_at", "updated_at"}));
    EXPECT_EQ(columns(conn, "clips_fts"), (std::vector<std::string>{"clip_id", "content", "tags"}));

    auto projects = query_list<Project>(conn, "SELECT id, name, color, created_at, updated_at FROM projects", {},
                                        [](const Statement& s) { return project_from_row(s); });
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->size(), 1u);
    const Project& inbox = projects->front();
    EXPECT_EQ(inbox.id, "inbox");
    EXPECT_EQ(inbox.name, "Inbox");
    EXPECT_EQ(inbox.color, "#6366f1");
    EXPECT_EQ(inbox.created_at, inbox.updated_at);
    EXPECT_GE(inbox.created_at, before);
    EXPECT_LE(inbox.created_at, after);

    auto stored = settings(conn);
    EXPECT_EQ(stored.size(), kDefaultSettings.size() + 1);  // and fts_schema_version
    for (const auto& d : kDefaultSettings) {
        ASSERT_TRUE(stored.contains(std::string(d.key))) << d.key;
        // The device id is made anew for each database, so it has no fixed default to compare
        // with; its form is checked below instead.
        if (d.key != "sync_device_id") EXPECT_EQ(stored[std::string(d.key)], d.value) << d.key;
    }
    EXPECT_EQ(stored["ollama_url"], "http://127.0.0.1:11434");
    EXPECT_TRUE(is_uuid_v4(stored["sync_device_id"])) << stored["sync_device_id"];
    EXPECT_EQ(stored["fts_schema_version"], "3");
}

TEST(InitDatabase, ConnectionRunsWithWalForeignKeysAndSecureDelete) {
    TempDir dir;
    Connection conn = start(dir.path() / "brimel.db");
    // Each fallback in value_or differs from the expected value, so a query that fails cannot pass
    // for the right answer.
    EXPECT_EQ(query_single_value<std::string>(conn, "PRAGMA journal_mode").value_or(""), "wal");
    // SQLite holds this setting per connection and not in the file, so it must be switched on at
    // each start.
    EXPECT_EQ(query_single_value<int64_t>(conn, "PRAGMA foreign_keys").value_or(0), 1);
    EXPECT_EQ(query_single_value<int64_t>(conn, "PRAGMA secure_delete").value_or(0), 1);

    // Foreign keys are enforced: a clip naming no project fails with SQLite's own text, and
    // deleting a project leaves its clips without one.
    auto orphan = execute(conn,
                          "INSERT INTO clips (id, content, content_type, project_id, created_at) "
                          "VALUES ('c1', 'x', 'text', 'nope', 1)");
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
    // The id c1 is free again because the refused insert left no row. The three statements run in
    // order: the clip needs p1 to exist, and the deletion then has a clip to detach.
    run(conn, "INSERT INTO projects VALUES ('p1', 'Work', '#000000', 1, 1);"
              "INSERT INTO clips (id, content, content_type, project_id, created_at) VALUES ('c1', 'x', 'text', 'p1', 1);"
              "DELETE FROM projects WHERE id = 'p1';");
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT project_id IS NULL FROM clips WHERE id = 'c1'").value_or(0), 1);
}

TEST(InitDatabase, SecondStartChangesNothing) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    std::vector<SchemaRow> first_schema;
    std::map<std::string, std::string> first_settings;
    {
        Connection conn = start(path);
        // A changed setting and a clip give the second start something to spoil: writing the
        // defaults again would undo the 42, and indexing the clip twice would leave two rows in
        // clips_fts.
        run(conn, "UPDATE settings SET value = '42' WHERE key = 'history_limit';"
                  "INSERT INTO clips (id, content, content_type, created_at) VALUES ('c1', 'kept words', 'text', 1);");
        first_schema = schema(conn);
        first_settings = settings(conn);
    }
    // Captured around the second start only, so output of the first cannot fail the check. An
    // empty text means that no migration step reported a failure on a file that is already up to
    // date.
    testing::internal::CaptureStderr();
    Connection conn = start(path);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics, "");
    EXPECT_EQ(schema(conn), first_schema);
    EXPECT_EQ(settings(conn), first_settings);
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT COUNT(*) FROM projects").value_or(-1), 1);
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT COUNT(*) FROM clips_fts").value_or(-1), 1);
}

// Each case starts a database, changes one row, closes it and starts it again. Existing values
// survive the second start and missing ones return, but an emptied device id counts as missing and
// is replaced.
TEST(InitDatabase, SettingsAcrossStarts) {
    struct Case {
        std::string name;
        std::string change;  // SQL run between the two starts
        std::string key;
        std::optional<std::string> expected;  // nullopt: a new UUID
    };
    const std::vector<Case> cases = {
        {"emptied device id is replaced", "UPDATE settings SET value = '' WHERE key = 'sync_device_id'",
         "sync_device_id", std::nullopt},
        {"deleted device id is replaced", "DELETE FROM settings WHERE key = 'sync_device_id'", "sync_device_id",
         std::nullopt},
        {"other device id is kept", "UPDATE settings SET value = 'my-laptop' WHERE key = 'sync_device_id'",
         "sync_device_id", "my-laptop"},
        {"changed setting is kept", "UPDATE settings SET value = 'claude' WHERE key = 'ai_provider'", "ai_provider",
         "claude"},
        {"deleted setting returns with its default", "DELETE FROM settings WHERE key = 'history_limit'",
         "history_limit", "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "brimel.db";
        std::string first_device_id;
        {
            Connection conn = start(path);
            // The first value_or answers for a failed query, the second for a missing row. The id
            // is read before the change, because two of the cases destroy it.
            first_device_id = read_setting_text(conn, "sync_device_id").value_or(std::nullopt).value_or("");
            run(conn, c.change);
        }
        Connection conn = start(path);
        auto value = read_setting_text(conn, c.key).value_or(std::nullopt);
        // Ends the test when the row is still missing, since the optional is dereferenced in both
        // branches below.
        ASSERT_TRUE(value);
        if (c.expected) {
            EXPECT_EQ(*value, *c.expected);
        } else {
            EXPECT_TRUE(is_uuid_v4(*value)) << *value;
            // A valid UUID alone would not prove a replacement: the old id has that form too.
            EXPECT_NE(*value, first_device_id);
        }
    }
}

// Three states give three answers: a filled row is true, an emptied row is false, and a missing
// row is an error and not false. Each value_or falls back to the opposite of what is expected, so
// an error cannot pass as an answer.
TEST(InitDatabase, SyncDeviceIdPresentReadsTheRow) {
    TempDir dir;
    Connection conn = start(dir.path() / "brimel.db");
    EXPECT_EQ(sync_device_id_present(conn).value_or(false), true);
    run(conn, "UPDATE settings SET value = '' WHERE key = 'sync_device_id'");
    EXPECT_EQ(sync_device_id_present(conn).value_or(true), false);
    run(conn, "DELETE FROM settings WHERE key = 'sync_device_id'");
    auto missing = sync_device_id_present(conn);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Query returned no rows");
}

TEST(InitDatabase, ProjectsWithoutInboxGetNoInbox) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        Connection conn = start(path);
        // Adding p1 before deleting the Inbox leaves the table with one project. A start that
        // looked for the Inbox by its id would bring it back; the expected list holds p1 alone.
        run(conn, "INSERT INTO projects VALUES ('p1', 'Work', '#ff0000', 5, 6); DELETE FROM projects WHERE id = 'inbox';");
    }
    Connection conn = start(path);
    auto ids = query_list<std::string>(conn, "SELECT id FROM projects", {}, [](const Statement& s) { return s.text(0); });
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, std::vector<std::string>{"p1"});
}

TEST(InitDatabase, FileFromBeforeTheAddedColumnsGainsThem) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        Connection old = open_plain(path);
        // This table has nine columns and lacks expires_at, is_secret and summary; the start has
        // to add those three to reach the twelve checked below. The row is there to show that
        // existing data survives the change.
        run(old, "CREATE TABLE clips (id TEXT PRIMARY KEY, content TEXT NOT NULL, content_type TEXT NOT NULL, "
                 "project_id TEXT, source_app TEXT, source_url TEXT, tags TEXT NOT NULL DEFAULT '[]', "
                 "is_starred INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);"
                 "INSERT INTO clips VALUES ('old1', 'legacy words', 'text', NULL, 'editor', NULL, '[\"x\"]', 1, 777);");
    }
    Connection conn = start(path);
    EXPECT_EQ(columns(conn, "clips").size(), 12u);
    // Read through clip_from_row, so the test also shows that the reader copes with a row written
    // before the new columns existed.
    auto clips = query_list<Clip>(conn, std::string("SELECT ") + kClipColumns + " FROM clips", {},
                                  [](const Statement& s) { return clip_from_row(s); });
    ASSERT_TRUE(clips);
    ASSERT_EQ(clips->size(), 1u);
    const Clip& c = clips->front();
    EXPECT_EQ(c.id, "old1");
    EXPECT_EQ(c.source_app, "editor");
    EXPECT_TRUE(c.is_starred);
    EXPECT_EQ(c.created_at, 777);
    EXPECT_FALSE(c.expires_at);
    EXPECT_FALSE(c.is_secret);
    EXPECT_FALSE(c.summary);
    // Asks the table itself, apart from the row reader: the added columns hold NULL, 0 and NULL
    // for the old row, which a reader could otherwise hide behind its own defaults.
    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT COUNT(*) FROM clips WHERE expires_at IS NULL AND "
                                                "is_secret = 0 AND summary IS NULL").value_or(0), 1);
    // The old row reaches the new full-text index.
    EXPECT_EQ(query_single_value<std::string>(conn, "SELECT clip_id FROM clips_fts WHERE clips_fts MATCH 'legacy'")
                  .value_or(""), "old1");
}

TEST(InitDatabase, FileWithTheOldFolderIndexGetsTheOrderedOne) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        Connection old = open_plain(path);
        // Only the vault table and its single-column index exist before the start. CREATE INDEX IF
        // NOT EXISTS looks at the name alone, so an index with a new order of columns needs a new
        // name and the old one has to be dropped.
        run(old, "CREATE TABLE vault_items (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                 "content TEXT NOT NULL, folder TEXT NOT NULL DEFAULT 'General', shortcut TEXT, "
                 "type TEXT NOT NULL DEFAULT 'text', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
                 "CREATE INDEX idx_vault_folder ON vault_items(folder);");
    }
    Connection conn = start(path);
    auto indexes = query_list<std::string>(conn, "SELECT name FROM pragma_index_list('vault_items') ORDER BY name", {},
                                           [](const Statement& s) { return s.text(0); });
    ASSERT_TRUE(indexes) << indexes.error();
    // The exact list proves both halves of the change: the new index is there and idx_vault_folder
    // is gone.
    EXPECT_EQ(*indexes, (std::vector<std::string>{"idx_vault_folder_updated", "idx_vault_shortcut"}));
    // A folder's list, newest first, is read in index order: no sort of the whole folder.
    auto plan = query_plan(conn, "SELECT * FROM vault_items WHERE folder = 'General' ORDER BY updated_at DESC");
    ASSERT_TRUE(plan) << plan.error();
    // One step means no sorting. If the index did not deliver the rows by updated_at, SQLite would
    // add a second step for a temporary B-tree.
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ(plan->front(), "SEARCH vault_items USING INDEX idx_vault_folder_updated (folder=?)");
}

TEST(InitDatabase, ASecretClipsTextIsLookedUpAmongTheSecretsOnly) {
    TempDir dir;
    Connection conn = start(dir.path() / "brimel.db");
    // What the AI commands ask before sending a text: it must not read the whole history.
    auto plan = query_plan(conn, "SELECT 1 FROM clips WHERE is_secret = 1 AND content = 'x'");
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->size(), 1u);
    // SEARCH means that the index narrows the rows, where SCAN would read them all. Only is_secret
    // is matched through the index; the content is then compared among the rows it finds.
    EXPECT_EQ(plan->front(), "SEARCH clips USING INDEX idx_clips_secret (is_secret=?)");
}

// Takes the trigger and its index away to stand for a file made before they existed, then expects
// the next start to put both back and to apply them to rows already stored.
TEST(InitDatabase, AnEarlierJournalLosesADeletedClipsDeliveriesByItsIndex) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        Connection earlier = start(path);
        // The four deliveries cover the ways a row can relate to the deleted clip: d1 and d2
        // belong to it with different statuses, d3 belongs to another clip, and d4 has no clip.
        // Only the first two may go.
        run(earlier, "DROP TRIGGER clips_deliveries_ad; DROP INDEX idx_webhook_deliveries_clip;"
                     "INSERT INTO clips (id, content, content_type, created_at) VALUES ('gone', 'a', 'text', 1), "
                     "('kept', 'b', 'text', 2);"
                     "INSERT INTO webhook_deliveries (id, clip_id, url, payload, status, created_at, updated_at) "
                     "VALUES ('d1', 'gone', 'u', 'p', 'pending', 1, 1), ('d2', 'gone', 'u', 'p', 'delivered', 1, 1), "
                     "('d3', 'kept', 'u', 'p', 'delivered', 2, 2), ('d4', NULL, 'u', 'p', 'dead', 3, 3);");
    }
    Connection conn = start(path);
    run(conn, "DELETE FROM clips WHERE id = 'gone'");
    auto left = query_list<std::string>(conn, "SELECT id FROM webhook_deliveries ORDER BY id", {},
                                        [](const Statement& s) { return s.text(0); });
    ASSERT_TRUE(left) << left.error();
    EXPECT_EQ(*left, (std::vector<std::string>{"d3", "d4"}));
    // A bulk deletion runs the trigger once per clip: each run is one lookup, not a scan.
    auto plan = query_plan(conn, "DELETE FROM webhook_deliveries WHERE clip_id = 'x'");
    ASSERT_TRUE(plan) << plan.error();
    using ::testing::EndsWith, ::testing::StartsWith;
    // Only the two ends of the step are fixed, because SQLite may write USING INDEX or USING
    // COVERING INDEX between them.
    EXPECT_THAT(*plan, ::testing::ElementsAre(::testing::AllOf(StartsWith("SEARCH webhook_deliveries"),
                                                               EndsWith("idx_webhook_deliveries_clip (clip_id=?)"))));
}

TEST(InitDatabase, MigrationFailuresAreLoggedAndTheStartGoesOn) {
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        // Names taken by views: the index rebuild cannot drop clips_fts, and a view takes no index.
        Connection old = open_plain(path);
        run(old, "CREATE VIEW clips_fts AS SELECT 1 AS x; CREATE VIEW webhook_deliveries AS SELECT 1 AS x;");
    }
    testing::internal::CaptureStderr();
    auto conn = init_database_at(path);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(conn) << conn.error();
    // Both lines are compared in full and in order: the search step fails first, and the webhook
    // step still runs after it. The second half of each line is SQLite's own wording.
    EXPECT_EQ(diagnostics,
              "[search] FTS5 migration failed: use DROP VIEW to delete view clips_fts\n"
              "[outbound] webhook_deliveries migration failed: views may not be indexed\n");
    // The index version is stored only after a successful rebuild, so the next start tries again.
    EXPECT_FALSE(read_setting_text(*conn, "fts_schema_version").value_or(std::nullopt));
    // The default settings are in place although two migrations failed, so the start did the rest
    // of its work.
    EXPECT_EQ(read_setting_text(*conn, "history_limit").value_or(std::nullopt), "500");
}

// Another process (the sqlite3 tool, a backup) writes the file between two writes of ours and
// closes it. Our open connection must keep its locks on the file all along: had it lost them, that
// process would take itself for the last user, fold the log into the file and delete it, and what
// we write next would go to a deleted log.
TEST(InitDatabase, AnotherProcessWritingBetweenOurWritesLosesNothing) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    TempDir dir;
    const auto path = dir.path() / "brimel.db";
    {
        auto conn = init_database_at(path);
        ASSERT_TRUE(conn) << conn.error();
        ASSERT_TRUE(write_setting(conn->get(), "ours_before", "1"));
        // The shell runs this in a process of its own, which a second connection in this process
        // could not stand in for. The timeout lets the tool wait up to ten seconds for a lock
        // before it fails.
        const std::string other = "sqlite3 -cmd '.timeout 10000' '" + path.string() +
                                  "' \"INSERT INTO settings (key, value) VALUES ('theirs', '1')\"";
        ASSERT_EQ(std::system(other.c_str()), 0);
        // The trigger makes our next insert fail inside SQLite, so the path of a failed write is
        // tested for keeping the locks as well. It is dropped again before the last write, which
        // must succeed.
        const std::string refuse = "sqlite3 -cmd '.timeout 10000' '" + path.string() +
                                  "' \"CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no'); END\"";
        ASSERT_EQ(std::system(refuse.c_str()), 0);
        EXPECT_FALSE(write_setting(conn->get(), "refused", "1"));
        const std::string drop = "sqlite3 -cmd '.timeout 10000' '" + path.string() + "' \"DROP TRIGGER refuse\"";
        ASSERT_EQ(std::system(drop.c_str()), 0);
        ASSERT_TRUE(write_setting(conn->get(), "ours_after", "1"));
        EXPECT_EQ(read_setting_text(*conn, "theirs").value_or(std::nullopt), "1");
    }
    // The block above has closed our connection, so this start reads what really reached the disk.
    // The open connection could still have shown its own writes from a log that was already
    // deleted.
    auto reopened = init_database_at(path);
    ASSERT_TRUE(reopened) << reopened.error();
    for (const char* key : {"ours_before", "theirs", "ours_after"})
        EXPECT_EQ(read_setting_text(*reopened, key).value_or(std::nullopt), "1") << key;
}

TEST(InitDatabase, FatalOpenErrorIsAnswered) {
    TempDir dir;
    // The parent "folder" is a file, so neither the folder nor the database can be made.
    const auto blocker = dir.path() / "blocker";
    { Connection c = open_plain(blocker); run(c, "CREATE TABLE t (x)"); }
    // The blocker really exists by now: SQLite creates the file when something is first written,
    // which is why the line above makes a table and closes the connection.
    auto conn = init_database_at(blocker / "brimel.db");
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error(), "unable to open database file");
}

// The start refuses them before anything is written: the bytes, the mode and the folder are as
// they were, with no journal made beside the file.
TEST(InitDatabase, ADamagedFileIsRefusedUntouched) {
    const std::string real = test::sample_database_bytes(3000);
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"not a database", std::string(8192, 'x'), kNotADatabaseText},
        {"cut to half", real.substr(0, real.size() / 2), "the database file is cut short"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path() / "brimel.db";
        test::write_file(file, c.bytes);
        ::chmod(file.c_str(), 0644);
        // The mode was set to 0644 on purpose. A start that goes ahead narrows it to 0600, so a
        // start that refuses too late would show in the mode even if the bytes were unchanged.
        auto conn = init_database_at(file);
        ASSERT_FALSE(conn) << c.what;
        EXPECT_TRUE(conn.error().starts_with(c.error)) << c.what << ": " << conn.error();
        EXPECT_EQ(test::read_file(file), c.bytes) << c.what;
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << c.what;
        // Opening the database for use would leave a "-wal" or "-shm" file here; the folder must
        // hold the one file it started with.
        EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"brimel.db"}) << c.what;
    }
}

TEST(TestMode, SelectsTheDatabaseFile) {
    TempDir dir;
    platform::KnownFolders folders;
    folders.roaming_data = dir.path() / "roaming";
    folders.temp = dir.path() / "tmp";
    const auto normal = dir.path() / "roaming" / "com.pellovara.brimel" / "brimel.db";
    const auto test_file = dir.path() / "tmp" / "brimel-e2e" / "brimel.db";

    // Upper case is used to show that the value is matched whatever its case.
    ScopedEnv env("BRIMEL_TEST_MODE", "TRUE");
    EXPECT_EQ(database_path(folders), test_file);
    // Nothing in the test makes this folder, so it was database_path that created it in the call
    // above.
    EXPECT_TRUE(std::filesystem::is_directory(test_file.parent_path()));
    // Values that must not switch test mode on, among them an empty one and a 1 after a space: the
    // value is not trimmed. Taking one of them for "on" would send a user's data to the temporary
    // folder.
    for (const char* off : {"yes", "0", "", " 1"}) {
        env.set(std::string(off));
        EXPECT_EQ(database_path(folders), normal) << "'" << off << "'";
    }
    env.set(std::nullopt);
    EXPECT_EQ(database_path(folders), normal);

    // Without a roaming folder the file goes under the current folder.
    folders.roaming_data.reset();
    EXPECT_EQ(database_path(folders), std::filesystem::path(".") / "com.pellovara.brimel" / "brimel.db");
}

TEST(QuerySingleValue, ReadsExactlyOneTypedValue) {
    TempDir dir;
    Connection conn = start(dir.path() / "brimel.db");

    EXPECT_EQ(query_single_value<int64_t>(conn, "SELECT ?1 + ?2", {int64_t{40}, int64_t{2}}).value_or(0), 42);
    EXPECT_EQ(query_single_value<std::string>(conn, "SELECT value FROM settings WHERE key = ?1",
                                              {std::string("ai_provider")}).value_or(""), "ollama");
    // Any number other than zero reads as true, so 5 does; the NULL at the end of the test is an
    // error and not false.
    EXPECT_EQ(query_single_value<bool>(conn, "SELECT 5").value_or(false), true);

    struct Failure {
        std::string what;
        Result<int64_t> result;
    };
    // The queries run while this list is built, and their results are kept. The checks below pick
    // entries 0 and 2 by position, so a new case belongs at the end.
    const std::vector<Failure> failures = {
        {"NULL as integer", query_single_value<int64_t>(conn, "SELECT NULL")},
        {"text as integer", query_single_value<int64_t>(conn, "SELECT '7'")},
        {"no row", query_single_value<int64_t>(conn, "SELECT 1 FROM settings WHERE key = 'nothing'")},
        {"too few parameters", query_single_value<int64_t>(conn, "SELECT ?1 + ?2", {int64_t{1}})},
        {"bad SQL", query_single_value<int64_t>(conn, "SELEKT 1")},
    };
    for (const auto& f : failures) EXPECT_FALSE(f.result) << f.what << " answered " << f.result.value_or(-1);
    EXPECT_EQ(failures[0].result.error(), "Invalid column type Null at index: 0, expected Integer");
    EXPECT_EQ(failures[2].result.error(), "Query returned no rows");
    EXPECT_FALSE(query_single_value<std::string>(conn, "SELECT 7"));
    EXPECT_FALSE(query_single_value<bool>(conn, "SELECT NULL"));
}

// What a new user's first start leaves on disk, in the program's own order (the database, then the
// secrets store, then a first copied picture), under the usual umask: nothing readable by others.
namespace fs = std::filesystem;

class PrivateFiles : public ::testing::Test {
protected:
    // The umask belongs to the whole process, so the old value is kept and put back in TearDown;
    // otherwise later tests would run under this one. With 022, files come out as 0644 and folders
    // as 0755 by default, so the 0600 and 0700 expected here must be set by the program.
    void SetUp() override { old_umask_ = ::umask(022); }
    void TearDown() override { ::umask(old_umask_); }

    static mode_t mode_of(const fs::path& path) {
        struct stat st{};
        // A missing file gets a mode with all bits set, which equals neither 0600 nor 0700, so the
        // comparison that names the file fails.
        if (::stat(path.c_str(), &st) != 0) return 07777;  // shows as a mismatch
        return st.st_mode & 07777;
    }

    mode_t old_umask_ = 0;
};

TEST_F(PrivateFiles, AFirstStartLeavesNothingReadableByOthers) {
    TempDir dir;
    platform::KnownFolders folders;
    folders.home = dir.path() / "home";
    // Both data folders are the same path, as on a Linux desktop, so the database, the secrets
    // files and the pictures are all looked for under one folder.
    folders.roaming_data = folders.local_data = dir.path() / "home" / ".local" / "share";
    folders.temp = dir.path() / "tmp";
    const fs::path data = folders.app_data();
    const fs::path images = data / "brimel" / "images";

    auto conn = init_database_at(data / "brimel.db");
    ASSERT_TRUE(conn) << conn.error();
    // The app takes over the open connection and lives to the end of the test. That keeps the log
    // and the shared memory file on disk for the checks below.
    test::FakeApp app(std::move(*conn), folders, std::make_unique<TempDir>(), std::make_unique<Runtime>(2, 1));
    testing::internal::CaptureStderr();
    run_secrets_setup(app, 10);
    const std::string setup_log = testing::internal::GetCapturedStderr();
    // Setup reports its errors on stderr, so the log is searched for them. Without this, a secrets
    // store that was not made would show only as a wrong mode.
    EXPECT_EQ(setup_log.find("Failed"), std::string::npos) << setup_log;
    app.fake_foreground().bring_to_front("/usr/bin/gimp");
    // One pixel of four bytes is the smallest picture there is to save. It has to be on the
    // clipboard before the pass below, which is expected to write one file.
    app.fake_clipboard().put_image(platform::ClipboardImage{1, 1, {1, 2, 3, 255}});
    clipboard::WatcherState state;
    clipboard::watch_pass(app, state);

    // While the program runs: its journal and shared memory go when the database closes.
    EXPECT_EQ(mode_of(data), 0700u);
    for (const char* file : {"brimel.db", "brimel.db-wal", "brimel.db-shm", "brimel_vault.hold", "stronghold_salt.txt"})
        EXPECT_EQ(mode_of(data / file), 0600u) << file;
    EXPECT_EQ(mode_of(images), 0700u);
    // Listing a missing folder would throw; this ends the test with a plain failure instead.
    ASSERT_TRUE(fs::is_directory(images));
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(images)) {
        ++pictures;
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
    // Without the count, an empty folder would pass, because the loop would have checked nothing.
    EXPECT_EQ(pictures, 1);
}

TEST_F(PrivateFiles, AnEarlierStartsWideModesAreNarrowed) {
    TempDir dir;
    const fs::path data = dir.path() / "com.pellovara.brimel";
    fs::create_directories(data);
    ::chmod(data.c_str(), 0755);
    // As an earlier version left them: the files made under the umask, the journal still there.
    auto earlier = init_database_at(data / "brimel.db");
    ASSERT_TRUE(earlier) << earlier.error();
    // The write and the connection left open keep the "-wal" and "-shm" files in place; closing
    // the last connection would remove them and leave nothing to narrow.
    ASSERT_TRUE(execute(earlier->get(), "INSERT INTO settings (key, value) VALUES ('k', 'v')"));
    ::chmod(data.c_str(), 0755);
    // The first start has already narrowed the modes, so the folder and the three files are
    // widened again by hand before the second start.
    for (const char* file : {"brimel.db", "brimel.db-wal", "brimel.db-shm"}) ::chmod((data / file).c_str(), 0644);

    // The second start runs while the first connection is still open, so it must narrow files that
    // are in use as well as the folder that holds them.
    auto conn = init_database_at(data / "brimel.db");
    ASSERT_TRUE(conn) << conn.error();
    EXPECT_EQ(mode_of(data), 0700u);
    for (const char* file : {"brimel.db", "brimel.db-wal", "brimel.db-shm"}) EXPECT_EQ(mode_of(data / file), 0600u) << file;
}

}  // namespace
}  // namespace brimel::store
