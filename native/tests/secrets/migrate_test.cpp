#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/secrets_setup.hpp"
#include "secrets/migrate.hpp"
#include "secrets/stronghold.hpp"
#include "store/database.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scoped_env.hpp"

namespace brimel::secrets {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;

constexpr int kTestWorkFactor = 10;
constexpr const char* kBlobTextError = "Invalid column type Blob at index: 0, expected Text";

// A store in memory that can be told to fail; it records the names it was asked to set, in order.
class ScriptedStore : public SecretsStore {
public:
    Result<std::optional<std::string>> get_secret(const std::string& name) override {
        if (fail_get) return fail("store unreadable");
        return inner.get_secret(name);
    }
    Status set_secret(const std::string& name, const std::string& value) override {
        sets.push_back(name);
        if (fail_set_call && static_cast<int>(sets.size()) == *fail_set_call) return fail("store write failed");
        return inner.set_secret(name, value);
    }
    Status delete_secret(const std::string& name) override { return inner.delete_secret(name); }

    std::map<std::string, std::string> contents(const std::vector<std::string>& names) {
        std::map<std::string, std::string> out;
        for (const auto& n : names)
            if (auto v = inner.get_secret(n); v && *v) out[n] = **v;
        return out;
    }

    MemorySecretsStore inner;
    std::vector<std::string> sets;
    std::optional<int> fail_set_call;  // 1-based
    bool fail_get = false;
};

const std::vector<std::string> kSensitive = {"claude_api_key",    "extension_secret",    "supabase_anon_key",
                                             "notion_api_key",    "sync_encryption_key", "discord_webhook_url"};

void run_sql(sqlite3* db, const std::string& sql) {
    auto done = store::exec_batch(db, sql.c_str());
    if (!done) throw std::runtime_error(sql + ": " + done.error());
}

// A text value, or with none a BLOB (a value that does not read as text).
void put_row(sqlite3* db, const std::string& key, const std::optional<std::string>& value) {
    auto done = value
                    ? store::execute(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, *value})
                    : store::execute(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, X'00FF')", {key});
    if (!done) throw std::runtime_error(done.error());
}

// The row's text, "<none>" without a row, "<blob>" for a BLOB.
std::string row_of(sqlite3* db, const std::string& key) {
    auto stmt = store::Statement::prepare(db, "SELECT typeof(value), value FROM settings WHERE key = ?1").value();
    (void)stmt.bind(1, key);
    if (!stmt.step().value()) return "<none>";
    if (stmt.text(0).value() == "blob") return "<blob>";
    return stmt.text(1).value();
}

std::string refuse_blank_of(const std::string& key) {
    return "CREATE TRIGGER refuse_blank BEFORE UPDATE ON settings WHEN OLD.key = '" + key +
           "' BEGIN SELECT RAISE(ABORT, 'blank refused'); END;";
}
constexpr const char* kRefuseMarker =
    "CREATE TRIGGER refuse_marker BEFORE INSERT ON settings WHEN NEW.key = 'secrets_migrated_stronghold' "
    "BEGIN SELECT RAISE(ABORT, 'marker refused'); END;";

bool is_extension_secret(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return s[12] == '4' && std::string("89ab").find(s[16]) != std::string::npos;
}

TEST(SecretSettingRows, ReadAsTheTextNoneOrTheDatabaseErrorAndBlank) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    put_row(db, "text", "value");
    put_row(db, "blanks", "  ");
    put_row(db, "blob", std::nullopt);
    EXPECT_EQ(store::read_setting_text(db, "text").value(), "value");
    EXPECT_EQ(store::read_setting_text(db, "blanks").value(), "  ");
    EXPECT_EQ(store::read_setting_text(db, "claude_api_key").value(), "");
    EXPECT_EQ(store::read_setting_text(db, "missing").value(), std::nullopt);
    EXPECT_EQ(store::read_setting_text(db, "blob").error(), kBlobTextError);

    ASSERT_TRUE(store::blank_setting(db, "text"));
    EXPECT_EQ(row_of(db, "text"), "");
    ASSERT_TRUE(store::blank_setting(db, "missing"));  // no row: nothing to do, no error
    EXPECT_EQ(row_of(db, "missing"), "<none>");
}

struct MigrationCase {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;  // none: a BLOB value
    std::map<std::string, std::string> store_before;
    std::optional<int> fail_set_call;
    std::string fault_sql;
    std::variant<uint32_t, std::string> answer;  // the count, or the error text
    std::map<std::string, std::string> store_after;
    std::map<std::string, std::string> rows_after;  // the rows to check afterwards
    std::string marker_after;
    std::string stderr_text;
};

TEST(MigrateSecrets, MovesEachValueOnceInOrderAndSurvivesEachFailure) {
    const std::string all_six = "[secrets] Migrated 6 secrets to stronghold\n";
    const MigrationCase cases[] = {
        {"marker true: nothing read or printed",
         {{"secrets_migrated_stronghold", "true"}, {"claude_api_key", "sk"}, {"extension_secret", "e"}},
         {}, std::nullopt, "",
         0u, {}, {{"claude_api_key", "sk"}, {"extension_secret", "e"}}, "true", ""},
        {"marker TRUE counts as pending",
         {{"secrets_migrated_stronghold", "TRUE"}, {"claude_api_key", "sk"}},
         {}, std::nullopt, "",
         1u, {{"claude_api_key", "sk"}}, {{"claude_api_key", ""}}, "true",
         "[secrets] Migrated 1 secrets to stronghold\n"},
        {"marker ' true' counts as pending",
         {{"secrets_migrated_stronghold", " true"}, {"notion_api_key", "secret_n"}},
         {}, std::nullopt, "",
         1u, {{"notion_api_key", "secret_n"}}, {{"notion_api_key", ""}}, "true",
         "[secrets] Migrated 1 secrets to stronghold\n"},
        {"fresh database: nothing to move, marker written, count 0 printed",
         {}, {}, std::nullopt, "",
         0u, {}, {{"claude_api_key", ""}, {"extension_secret", "<none>"}}, "true",
         "[secrets] Migrated 0 secrets to stronghold\n"},
        {"blanks are a value and move unchanged",
         {{"supabase_anon_key", "   "}},
         {}, std::nullopt, "",
         1u, {{"supabase_anon_key", "   "}}, {{"supabase_anon_key", ""}}, "true",
         "[secrets] Migrated 1 secrets to stronghold\n"},
        {"the row's value replaces what the store held",
         {{"discord_webhook_url", "https://row"}},
         {{"discord_webhook_url", "https://store"}}, std::nullopt, "",
         1u, {{"discord_webhook_url", "https://row"}}, {{"discord_webhook_url", ""}}, "true",
         "[secrets] Migrated 1 secrets to stronghold\n"},
        {"all six move",
         {{"claude_api_key", "1"}, {"extension_secret", "2"}, {"supabase_anon_key", "3"},
          {"notion_api_key", "4"}, {"sync_encryption_key", "5"}, {"discord_webhook_url", "6"}},
         {}, std::nullopt, "",
         6u,
         {{"claude_api_key", "1"}, {"extension_secret", "2"}, {"supabase_anon_key", "3"},
          {"notion_api_key", "4"}, {"sync_encryption_key", "5"}, {"discord_webhook_url", "6"}},
         {{"claude_api_key", ""}, {"extension_secret", ""}, {"supabase_anon_key", ""},
          {"notion_api_key", ""}, {"sync_encryption_key", ""}, {"discord_webhook_url", ""}},
         "true", all_six},
        {"set fails for the third value: earlier moved, third kept, marker pending, nothing printed",
         {{"claude_api_key", "1"}, {"supabase_anon_key", "3"}, {"notion_api_key", "4"},
          {"discord_webhook_url", "6"}},
         {}, 3, "",
         std::string("store write failed"),
         {{"claude_api_key", "1"}, {"supabase_anon_key", "3"}},
         {{"claude_api_key", ""}, {"supabase_anon_key", ""}, {"notion_api_key", "4"},
          {"discord_webhook_url", "6"}},
         "<none>", ""},
        {"a key that does not read stops the list there",
         {{"claude_api_key", "1"}, {"supabase_anon_key", std::nullopt}, {"notion_api_key", "4"}},
         {}, std::nullopt, "",
         std::string(kBlobTextError),
         {{"claude_api_key", "1"}},
         {{"claude_api_key", ""}, {"supabase_anon_key", "<blob>"}, {"notion_api_key", "4"}},
         "<none>", ""},
        {"a failed blank leaves the value in both places",
         {{"claude_api_key", "1"}, {"extension_secret", "2"}, {"notion_api_key", "4"}},
         {}, std::nullopt, refuse_blank_of("extension_secret"),
         std::string("blank refused"),
         {{"claude_api_key", "1"}, {"extension_secret", "2"}},
         {{"claude_api_key", ""}, {"extension_secret", "2"}, {"notion_api_key", "4"}},
         "<none>", ""},
        {"a failed marker write leaves every value moved and the marker pending",
         {{"claude_api_key", "1"}, {"sync_encryption_key", "5"}},
         {}, std::nullopt, kRefuseMarker,
         std::string("marker refused"),
         {{"claude_api_key", "1"}, {"sync_encryption_key", "5"}},
         {{"claude_api_key", ""}, {"sync_encryption_key", ""}},
         "<none>", ""},
        {"a marker that does not read changes nothing",
         {{"secrets_migrated_stronghold", std::nullopt}, {"claude_api_key", "1"}},
         {}, std::nullopt, "",
         std::string(kBlobTextError),
         {}, {{"claude_api_key", "1"}}, "<blob>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        auto store = std::make_shared<ScriptedStore>();
        for (const auto& [k, v] : c.store_before) ASSERT_TRUE(store->inner.set_secret(k, v));
        store->fail_set_call = c.fail_set_call;
        app->set_secrets_store(store);
        for (const auto& [k, v] : c.rows) put_row(db, k, v);
        if (!c.fault_sql.empty()) run_sql(db, c.fault_sql);

        testing::internal::CaptureStderr();
        auto answer = migrate_secrets(db, *app);
        const std::string printed = testing::internal::GetCapturedStderr();

        if (std::holds_alternative<uint32_t>(c.answer)) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, std::get<uint32_t>(c.answer));
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), std::get<std::string>(c.answer));
        }
        EXPECT_EQ(store->contents(kSensitive), c.store_after);
        for (const auto& [k, v] : c.rows_after) EXPECT_EQ(row_of(db, k), v) << k;
        EXPECT_EQ(row_of(db, kMigrationMarkerKey), c.marker_after);
        EXPECT_EQ(printed, c.stderr_text);
    }
}

TEST(MigrateSecrets, SetsInTheFixedKeyOrder) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    auto store = std::make_shared<ScriptedStore>();
    app->set_secrets_store(store);
    // Inserted in another order than the move's.
    for (auto it = kSensitive.rbegin(); it != kSensitive.rend(); ++it) put_row(db, *it, "v-" + *it);
    testing::internal::CaptureStderr();
    ASSERT_EQ(migrate_secrets(db, *app).value(), 6u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(store->sets, kSensitive);
}

TEST(MigrateSecrets, RunAfterAFailureMovesOnlyWhatIsLeft) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    auto store = std::make_shared<ScriptedStore>();
    app->set_secrets_store(store);
    put_row(db, "claude_api_key", "1");
    put_row(db, "notion_api_key", "4");
    store->fail_set_call = 2;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(migrate_secrets(db, *app));
    store->fail_set_call.reset();
    EXPECT_EQ(migrate_secrets(db, *app).value(), 1u);
    EXPECT_EQ(migrate_secrets(db, *app).value(), 0u);  // done: answers at once
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[secrets] Migrated 1 secrets to stronghold\n");
    EXPECT_EQ(store->sets, (std::vector<std::string>{"claude_api_key", "notion_api_key", "notion_api_key"}));
}

struct BootstrapCase {
    const char* what;
    std::optional<std::string> stored;  // extension_secret in the store
    std::optional<std::optional<std::string>> row;  // no row, a BLOB, or a text
    bool fail_get;
    std::optional<int> fail_set_call;
    std::string fault_sql;
    std::string error;  // empty: success
    // What the store holds afterwards: a fixed text, "<new>" for a fresh secret, "<none>".
    std::string stored_after;
    std::string row_after;
    std::string stderr_text;
};

TEST(EnsureExtensionSecret, KeepsMovesOrMakesTheSecret) {
    const std::string generated = "[secrets] Generated new extension_secret in stronghold\n";
    const BootstrapCase cases[] = {
        {"a stored secret is kept", "kept", std::optional<std::string>("legacy"), false, std::nullopt, "",
         "", "kept", "legacy", ""},
        {"a stored empty secret is kept", "", std::nullopt, false, std::nullopt, "",
         "", "", "<none>", ""},
        {"a row's value moves silently", std::nullopt, std::optional<std::string>("legacy"), false, std::nullopt, "",
         "", "legacy", "", ""},
        {"no row: a new secret", std::nullopt, std::nullopt, false, std::nullopt, "",
         "", "<new>", "<none>", generated},
        {"an empty row: a new secret, the row stays empty", std::nullopt, std::optional<std::string>(""), false,
         std::nullopt, "", "", "<new>", "", generated},
        {"a store that cannot be read stops it", std::nullopt, std::optional<std::string>("legacy"), true,
         std::nullopt, "", "store unreadable", "<none>", "legacy", ""},
        {"a row that does not read", std::nullopt, std::optional<std::optional<std::string>>(std::in_place, std::nullopt), false,
         std::nullopt, "", kBlobTextError, "<none>", "<blob>", ""},
        {"a failed move leaves the row", std::nullopt, std::optional<std::string>("legacy"), false, 1, "",
         "store write failed", "<none>", "legacy", ""},
        {"a failed blank leaves the value in both places", std::nullopt, std::optional<std::string>("legacy"), false,
         std::nullopt, refuse_blank_of("extension_secret"), "blank refused", "legacy", "legacy", ""},
        {"a new secret that cannot be stored is not printed", std::nullopt, std::nullopt, false, 1, "",
         "store write failed", "<none>", "<none>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        auto store = std::make_shared<ScriptedStore>();
        if (c.stored) ASSERT_TRUE(store->inner.set_secret("extension_secret", *c.stored));
        store->fail_get = c.fail_get;
        store->fail_set_call = c.fail_set_call;
        app->set_secrets_store(store);
        if (c.row) put_row(db, "extension_secret", *c.row);
        if (!c.fault_sql.empty()) run_sql(db, c.fault_sql);

        testing::internal::CaptureStderr();
        auto answer = ensure_extension_secret(db, *app);
        const std::string printed = testing::internal::GetCapturedStderr();

        if (c.error.empty()) EXPECT_TRUE(answer) << answer.error();
        else EXPECT_EQ(answer ? "<success>" : answer.error(), c.error);
        auto after = store->inner.get_secret("extension_secret").value();
        if (c.stored_after == "<new>") EXPECT_TRUE(after && is_extension_secret(*after)) << after.value_or("<none>");
        else EXPECT_EQ(after.value_or("<none>"), c.stored_after);
        EXPECT_EQ(row_of(db, "extension_secret"), c.row_after);
        EXPECT_EQ(printed, c.stderr_text);
    }
}

TEST(EnsureExtensionSecret, EachNewSecretDiffers) {
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        auto app = FakeApp::create();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(ensure_extension_secret(app->raw_db(), *app));
        testing::internal::GetCapturedStderr();
        seen.insert(app->memory_secrets().get_secret("extension_secret").value().value());
    }
    EXPECT_EQ(seen.size(), 3u);
}

// A core over a temporary home; `adjust` may break its folders before the core is built.
std::unique_ptr<FakeApp> app_in_home(const std::function<void(platform::KnownFolders&, const fs::path&)>& adjust = {}) {
    auto dir = std::make_unique<test::TempDir>();
    platform::KnownFolders folders;
    folders.home = dir->path() / "home";
    folders.roaming_data = dir->path() / "data";
    folders.local_data = dir->path() / "local";
    folders.temp = dir->path() / "tmp";
    auto conn = store::init_database_at(folders.app_data() / "brimel.db");
    if (!conn) throw std::runtime_error(conn.error());
    if (adjust) adjust(folders, dir->path());
    return std::make_unique<FakeApp>(std::move(*conn), std::move(folders), std::move(dir),
                                     std::make_unique<Runtime>(2, 1));
}

std::string setup_output(FakeApp& app) {
    testing::internal::CaptureStderr();
    run_secrets_setup(app, kTestWorkFactor);
    return testing::internal::GetCapturedStderr();
}

// The store as the next start would open it from the files.
std::shared_ptr<StrongholdStore> reopen(const FakeApp& app, std::string passphrase = kBuiltInPassphrase) {
    auto store = open_stronghold_store(app.folders(), std::move(passphrase), kTestWorkFactor);
    if (!store) throw std::runtime_error(store.error());
    return *store;
}

TEST(SecretsSetup, FirstStartMigratesNothingAndMakesTheExtensionSecretOnDisk) {
    auto app = app_in_home();
    EXPECT_EQ(setup_output(*app),
              "[secrets] Migrated 0 secrets to stronghold\n"
              "[secrets] Generated new extension_secret in stronghold\n");
    auto secret = app->secrets().get_secret("extension_secret").value();
    ASSERT_TRUE(secret && is_extension_secret(*secret));
    EXPECT_EQ(reopen(*app)->get_secret("extension_secret").value(), secret);
    EXPECT_EQ(row_of(app->raw_db(), kMigrationMarkerKey), "true");
    EXPECT_EQ(row_of(app->raw_db(), "extension_secret"), "<none>");

    // The next start finds everything done and prints nothing.
    EXPECT_EQ(setup_output(*app), "");
    EXPECT_EQ(app->secrets().get_secret("extension_secret").value(), secret);
}

TEST(SecretsSetup, OldSettingsMoveIntoTheFileAndTheCommandsSeeThem) {
    auto app = app_in_home();
    put_row(app->raw_db(), "claude_api_key", "sk-ant-old");
    put_row(app->raw_db(), "extension_secret", "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(setup_output(*app), "[secrets] Migrated 2 secrets to stronghold\n");
    EXPECT_EQ(row_of(app->raw_db(), "claude_api_key"), "");
    EXPECT_EQ(row_of(app->raw_db(), "extension_secret"), "");

    auto from_disk = reopen(*app);
    EXPECT_EQ(from_disk->get_secret("claude_api_key").value(), "sk-ant-old");
    EXPECT_EQ(from_disk->get_secret("extension_secret").value(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(test::call(*app, "get_setting", {{"key", "claude_api_key"}}).value(), "\"***configured***\"");
}

TEST(SecretsSetup, EachStepsFailureIsPrintedAndTheNextStepStillRuns) {
    const std::string blob_failure = std::string("[secrets] Migration failed: ") + kBlobTextError + "\n";
    struct Case {
        const char* what;
        std::string key;
        std::optional<std::string> value;  // none: a BLOB
        std::string fault_sql;
        std::string printed;
        std::string stored_after;  // extension_secret: a text, or "<new>"
    };
    const Case cases[] = {
        {"migration fails before the extension secret: the bootstrap makes one", "claude_api_key", std::nullopt, "",
         blob_failure + "[secrets] Generated new extension_secret in stronghold\n", "<new>"},
        {"the extension secret row does not read: both fail", "extension_secret", std::nullopt, "",
         blob_failure + "[secrets] extension_secret bootstrap failed: " + kBlobTextError + "\n", "<none>"},
        {"the moved secret's blank fails: the bootstrap finds it stored", "extension_secret",
         "0123456789abcdef0123456789abcdef", refuse_blank_of("extension_secret"),
         "[secrets] Migration failed: blank refused\n", "0123456789abcdef0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = app_in_home();
        put_row(app->raw_db(), c.key, c.value);
        if (!c.fault_sql.empty()) run_sql(app->raw_db(), c.fault_sql);
        EXPECT_EQ(setup_output(*app), c.printed);
        EXPECT_EQ(row_of(app->raw_db(), kMigrationMarkerKey), "<none>");
        auto stored = reopen(*app)->get_secret("extension_secret").value();
        if (c.stored_after == "<new>") EXPECT_TRUE(stored && is_extension_secret(*stored));
        else EXPECT_EQ(stored.value_or("<none>"), c.stored_after);
    }
}

TEST(SecretsSetup, StoreThatDoesNotOpenAnswersNotInitializedAndStartUpCarriesOn) {
    auto app = app_in_home([](platform::KnownFolders&, const fs::path& dir) {
        std::ofstream(dir / "local") << "a file where the local data folder belongs";
    });
    put_row(app->raw_db(), "claude_api_key", "sk-ant-old");
    EXPECT_EQ(setup_output(*app), "[secrets] Failed to init vault: " + (app->dir() / "local").string() +
                                      " is a file where the secrets folder " +
                                      app->folders().app_local_data().string() + " belongs\n");

    for (const auto& name : kSensitive) {
        EXPECT_EQ(app->secrets().get_secret(name).error(), "Stronghold vault not initialized");
        EXPECT_EQ(app->secrets().set_secret(name, "x").error(), "Stronghold vault not initialized");
        EXPECT_EQ(app->secrets().delete_secret(name).error(), "Stronghold vault not initialized");
    }
    // Neither the migration nor the bootstrap ran, and no secrets file appeared.
    EXPECT_EQ(row_of(app->raw_db(), "claude_api_key"), "sk-ant-old");
    EXPECT_EQ(row_of(app->raw_db(), kMigrationMarkerKey), "<none>");
    EXPECT_FALSE(fs::exists(app->folders().app_data() / kSnapshotFileName));

    // The rest of the program works; only what needs a secret answers the store's error.
    EXPECT_EQ(test::error_of(test::call(*app, "get_setting", {{"key", "claude_api_key"}})),
              "Stronghold vault not initialized");
    EXPECT_EQ(test::call(*app, "get_setting", {{"key", "history_limit"}}).value(), "\"500\"");
}

TEST(SecretsSetup, DamagedSnapshotIsReportedAndLeftAlone) {
    auto app = app_in_home();
    ASSERT_EQ(setup_output(*app).empty(), false);
    const fs::path snapshot = app->folders().app_data() / kSnapshotFileName;
    std::ofstream(snapshot, std::ios::trunc) << "not a snapshot";
    EXPECT_EQ(setup_output(*app), "[secrets] Failed to init vault: inner error occurred(invalid file not a snapshot) "
                                  "(the secrets file " + snapshot.string() + " is left as it is)\n");
    std::ifstream in(snapshot);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a snapshot");
    EXPECT_EQ(app->secrets().get_secret("extension_secret").error(), "Stronghold vault not initialized");
}

TEST(SecretsSetup, AFileWhereTheSecretsFolderBelongsIsSaidSo) {
    struct Case {
        const char* what;
        bool file_in_the_folders_place;  // else in place of the folder above it
    };
    for (const Case c : {Case{"the secrets folder", true}, Case{"the folder above it", false}}) {
        SCOPED_TRACE(c.what);
        fs::path blocker;
        auto app = app_in_home([&](platform::KnownFolders& folders, const fs::path&) {
            blocker = c.file_in_the_folders_place ? folders.app_local_data() : *folders.local_data;
            fs::remove_all(blocker);
            fs::create_directories(blocker.parent_path());
            std::ofstream(blocker) << "a file";
        });
        EXPECT_EQ(setup_output(*app), "[secrets] Failed to init vault: " + blocker.string() +
                                          " is a file where the secrets folder " +
                                          app->folders().app_local_data().string() + " belongs\n");
        EXPECT_EQ(app->secrets().get_secret("extension_secret").error(), "Stronghold vault not initialized");
    }
}

TEST(SecretsSetup, PoisonedDatabaseLockSkipsBothStepsSilently) {
    auto app = app_in_home();
    put_row(app->raw_db(), "claude_api_key", "sk-ant-old");
    app->db().mark_poisoned();
    EXPECT_EQ(setup_output(*app), "");
    EXPECT_EQ(app->secrets().get_secret("extension_secret").value(), std::nullopt);  // the store did open
    EXPECT_EQ(row_of(app->raw_db(), "claude_api_key"), "sk-ant-old");
}

TEST(SecretsSetup, PassphraseFromTheEnvironmentKeysTheFile) {
    test::ScopedEnv env(kPassphraseEnvVar, "a passphrase of our own");
    auto app = app_in_home();
    setup_output(*app);
    EXPECT_TRUE(reopen(*app, "a passphrase of our own")->get_secret("extension_secret").value());
    auto built_in = open_stronghold_store(app->folders(), kBuiltInPassphrase, kTestWorkFactor);
    ASSERT_FALSE(built_in);
    EXPECT_EQ(built_in.error(), "inner error occurred(invalid file failed to decode/decrypt age content BadFileKey)");
}

}  // namespace
}  // namespace brimel::secrets
