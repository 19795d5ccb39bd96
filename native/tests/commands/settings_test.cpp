#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "secrets/secrets_store.hpp"
#include "secrets/stronghold.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/gate.hpp"
#include "support/gated_secrets_store.hpp"
#include "support/restricted.hpp"
#include "support/scripted_http_server.hpp"
#include "support/sqlite_full_disk.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using test::ScriptedHttpServer;

constexpr const char* kMarker = "\"***configured***\"";

using test::call;

Result<std::string> get(AppHandle& app, const std::string& key) { return call(app, "get_setting", {{"key", key}}); }
Result<std::string> set(AppHandle& app, const std::string& key, const std::string& value) {
    return call(app, "set_setting", {{"key", key}, {"value", value}});
}

using test::error_of;

using SettingsRows = std::vector<std::pair<std::string, std::string>>;

SettingsRows settings_table(FakeApp& app) {
    auto rows = store::query_list<std::pair<std::string, std::string>>(
        app.raw_db(), "SELECT key, value FROM settings ORDER BY key", {},
        [](const store::Statement& s) -> Result<std::pair<std::string, std::string>> {
            return std::pair{TRY(s.text(0)), TRY(s.text(1))};
        });
    return rows ? *rows : SettingsRows{};
}

std::optional<std::string> stored_secret(FakeApp& app, const std::string& name) {
    auto v = app.memory_secrets().get_secret(name);
    return v ? *v : std::nullopt;
}

// A store that answers an error for one name and records every name it was asked for.
class FailingForOneName : public secrets::SecretsStore {
public:
    explicit FailingForOneName(std::string failing) : failing_(std::move(failing)) {}
    Result<std::optional<std::string>> get_secret(const std::string& name) override {
        asked.push_back(name);
        if (name == failing_) return fail("record unreadable");
        return std::optional<std::string>("v");
    }
    Status set_secret(const std::string&, const std::string&) override { return {}; }
    Status delete_secret(const std::string&) override { return {}; }
    std::vector<std::string> asked;

private:
    std::string failing_;
};

TEST(SettingsCommands, PlainKeysReadAndWriteTheSettingsTable) {
    auto app = FakeApp::create();
    EXPECT_EQ(get(*app, "history_limit"), "\"500\"");
    EXPECT_EQ(set(*app, "history_limit", "250"), "null");
    EXPECT_EQ(get(*app, "history_limit"), "\"250\"");
    // The empty value is stored as the empty text, not as a deletion.
    EXPECT_EQ(set(*app, "history_limit", ""), "null");
    EXPECT_EQ(get(*app, "history_limit"), "\"\"");
    // A key no default seeded is accepted and read back; an unknown key reads as null.
    EXPECT_EQ(get(*app, "no_such_key"), "null");
    EXPECT_EQ(set(*app, "ui_theme", "  dark\n"), "null");
    EXPECT_EQ(get(*app, "ui_theme"), "\"  dark\\n\"");
}

TEST(SettingsCommands, KeysThatOnlyLookSensitiveUseTheTable) {
    auto app = FakeApp::create();
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", "sk-ant-1"));
    for (std::string key : {"Claude_API_Key", "CLAUDE_API_KEY", " claude_api_key", "claude_api_key "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(get(*app, key), "null");
        EXPECT_EQ(set(*app, key, "plain"), "null");
        EXPECT_EQ(get(*app, key), "\"plain\"");
    }
    EXPECT_EQ(stored_secret(*app, "claude_api_key"), "sk-ant-1");
}

TEST(SettingsCommands, SensitiveValuesLiveInTheStoreAndNeverComeBack) {
    for (std::string key : {"claude_api_key", "notion_api_key", "extension_secret", "supabase_anon_key",
                            "sync_encryption_key", "discord_webhook_url"}) {
        SCOPED_TRACE(key);
        auto app = FakeApp::create();
        const SettingsRows before = settings_table(*app);
        EXPECT_EQ(get(*app, key), "null");
        EXPECT_EQ(set(*app, key, " secret-value\n"), "null");
        EXPECT_EQ(stored_secret(*app, key), " secret-value\n");  // exactly as received
        EXPECT_EQ(get(*app, key), kMarker);
        EXPECT_EQ(settings_table(*app), before);
        // The empty value removes the secret; removing an absent one is no error.
        EXPECT_EQ(set(*app, key, ""), "null");
        EXPECT_EQ(stored_secret(*app, key), std::nullopt);
        EXPECT_EQ(get(*app, key), "null");
        EXPECT_EQ(set(*app, key, ""), "null");
        EXPECT_EQ(settings_table(*app), before);
    }
}

TEST(SettingsCommands, AStoredEmptySecretStillCountsAsConfigured) {
    auto app = FakeApp::create();
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", ""));
    EXPECT_EQ(get(*app, "notion_api_key"), kMarker);
}

TEST(SettingsCommands, SavingBackTheMarkerKeepsTheStoredSecret) {
    auto app = FakeApp::create();
    EXPECT_EQ(set(*app, "claude_api_key", "sk-ant-real"), "null");
    EXPECT_EQ(set(*app, "claude_api_key", "***configured***"), "null");
    EXPECT_EQ(stored_secret(*app, "claude_api_key"), "sk-ant-real");
    EXPECT_EQ(get(*app, "claude_api_key"), kMarker);
    // Without a stored secret the marker stores nothing either.
    EXPECT_EQ(set(*app, "supabase_anon_key", "***configured***"), "null");
    EXPECT_EQ(stored_secret(*app, "supabase_anon_key"), std::nullopt);
    // Only the exact marker is kept back.
    EXPECT_EQ(set(*app, "claude_api_key", "***configured*** "), "null");
    EXPECT_EQ(stored_secret(*app, "claude_api_key"), "***configured*** ");
}

TEST(SettingsCommands, AnUnopenedStoreFailsSensitiveKeysOnly) {
    auto app = FakeApp::create();
    app->set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    const SettingsRows before = settings_table(*app);
    EXPECT_EQ(error_of(get(*app, "claude_api_key")), "Stronghold vault not initialized");
    EXPECT_EQ(error_of(set(*app, "claude_api_key", "sk")), "Stronghold vault not initialized");
    EXPECT_EQ(error_of(set(*app, "claude_api_key", "")), "Stronghold vault not initialized");
    EXPECT_EQ(error_of(call(*app, "get_api_key_status")), "Stronghold vault not initialized");
    EXPECT_EQ(error_of(call(*app, "rotate_extension_secret")), "Stronghold vault not initialized");
    EXPECT_EQ(settings_table(*app), before);
    EXPECT_EQ(get(*app, "history_limit"), "\"500\"");
}

TEST(SettingsCommands, APoisonedDatabaseLockFailsPlainKeysAndChangesNothing) {
    auto app = FakeApp::create();
    const SettingsRows before = settings_table(*app);
    app->db().mark_poisoned();
    EXPECT_EQ(error_of(get(*app, "history_limit")), "DB lock poisoned");
    EXPECT_EQ(error_of(set(*app, "history_limit", "1")), "DB lock poisoned");
    EXPECT_EQ(settings_table(*app), before);
    // Sensitive keys never touch the database.
    EXPECT_EQ(set(*app, "claude_api_key", "sk"), "null");
    EXPECT_EQ(get(*app, "claude_api_key"), kMarker);
}

TEST(SettingsCommands, AFailedStatementAnswersSqliteText) {
    auto app = FakeApp::create();
    ASSERT_TRUE(store::exec_batch(app->raw_db(), "CREATE TRIGGER no_writes BEFORE INSERT ON settings "
                                                 "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END;"));
    EXPECT_EQ(error_of(set(*app, "history_limit", "1")), "settings are read-only");
    EXPECT_EQ(get(*app, "history_limit"), "\"500\"");
}

// Saves that find no room: a plain setting in the database, whose writes fail as on a full disk,
// and a sensitive one in the secrets store's snapshot, which no file may grow to hold. Each answers
// its writer's text and keeps the earlier value (as a restart would read it), leaves no file behind,
// and the same save goes through once there is room.
TEST(SettingsCommands, ASaveWithoutRoomAnswersItsTextKeepsTheEarlierValueAndGoesThroughLater) {
    constexpr int kTestWorkFactor = 10;
    struct Case {
        std::string key;
        std::function<std::shared_ptr<void>()> fill_the_disk;
        std::string error;
    };
    const Case cases[] = {
        {"history_limit", [] { return std::make_shared<test::SqliteFullDisk>(); }, "database or disk is full"},
        {"claude_api_key", [] { return std::make_shared<test::FileSizeLimit>(64); },
         "inner error occurred(I/O error: File too large)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto app = FakeApp::create();
        auto opened = secrets::open_stronghold_store(app->folders(), secrets::kBuiltInPassphrase, kTestWorkFactor);
        ASSERT_TRUE(opened) << opened.error();
        app->set_secrets_store(*opened);
        // Read from the files, as the next start reads them.
        const auto on_disk = [&]() -> std::optional<std::string> {
            if (!secrets::is_sensitive_setting_key(c.key))
                return store::query_single_value<std::string>(app->raw_db(),
                                                              "SELECT value FROM settings WHERE key = ?1", {c.key})
                    .value_or("<unreadable>");
            auto reopened = secrets::open_stronghold_store(app->folders(), secrets::kBuiltInPassphrase, kTestWorkFactor);
            if (!reopened) return "<" + reopened.error() + ">";
            return (*reopened)->get_secret(c.key).value_or("<unreadable>");
        };

        ASSERT_EQ(set(*app, c.key, "earlier"), "null");
        const auto files_before = test::names_in(app->folders().app_data());
        {
            auto full = c.fill_the_disk();
            EXPECT_EQ(error_of(set(*app, c.key, "later")), c.error);
        }
        EXPECT_EQ(on_disk(), "earlier");
        EXPECT_EQ((*opened)->get_secret(c.key).value_or(std::nullopt),
                  secrets::is_sensitive_setting_key(c.key) ? std::optional<std::string>("earlier") : std::nullopt);
        EXPECT_EQ(get(*app, c.key), secrets::is_sensitive_setting_key(c.key) ? kMarker : "\"earlier\"");
        EXPECT_EQ(test::names_in(app->folders().app_data()), files_before) << "no file is left behind";
        EXPECT_EQ(store::query_single_value<std::string>(app->raw_db(), "PRAGMA integrity_check"), "ok");

        EXPECT_EQ(set(*app, c.key, "later"), "null");
        EXPECT_EQ(on_disk(), "later");
    }
}

TEST(ApiKeyStatus, FlagsFollowTheStoreWhateverTheValues) {
    auto app = FakeApp::create();
    EXPECT_EQ(call(*app, "get_api_key_status"),
              R"({"claude":false,"extension":false,"supabase":false,"ollamaReachable":false})");
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", ""));
    ASSERT_TRUE(app->memory_secrets().set_secret("supabase_anon_key", "anon"));
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", "n"));
    EXPECT_EQ(call(*app, "get_api_key_status"),
              R"({"claude":true,"extension":false,"supabase":true,"ollamaReachable":false})");
    EXPECT_EQ(call(*app, "rotate_extension_secret").has_value(), true);
    EXPECT_EQ(call(*app, "get_api_key_status"),
              R"({"claude":true,"extension":true,"supabase":true,"ollamaReachable":false})");
}

TEST(ApiKeyStatus, OllamaIsNeverAskedWhetherOrNotItAnswers) {
    auto app = FakeApp::create();
    ScriptedHttpServer ollama;
    ollama.fallback({.status = 200, .body = "Ollama is running"});
    EXPECT_EQ(set(*app, "ollama_url", ollama.url("")), "null");
    EXPECT_EQ(call(*app, "get_api_key_status"),
              R"({"claude":false,"extension":false,"supabase":false,"ollamaReachable":false})");
    EXPECT_EQ(ollama.request_count(), 0u);

    EXPECT_EQ(set(*app, "ollama_url", "http://127.0.0.1:" + std::to_string(test::unused_local_port())), "null");
    EXPECT_EQ(call(*app, "get_api_key_status"),
              R"({"claude":false,"extension":false,"supabase":false,"ollamaReachable":false})");
}

TEST(ApiKeyStatus, TheFirstFailingLookupEndsTheCommand) {
    auto app = FakeApp::create();
    auto store = std::make_shared<FailingForOneName>("extension_secret");
    app->set_secrets_store(store);
    EXPECT_EQ(error_of(call(*app, "get_api_key_status")), "record unreadable");
    EXPECT_EQ(store->asked, (std::vector<std::string>{"claude_api_key", "extension_secret"}));
}

TEST(RotateExtensionSecret, StoresAndAnswersANewVersion4Hex) {
    auto app = FakeApp::create();
    const SettingsRows before = settings_table(*app);
    std::vector<std::string> secrets;
    for (int i = 0; i < 2; ++i) {
        auto answer = call(*app, "rotate_extension_secret");
        ASSERT_TRUE(answer) << answer.error();
        const std::string secret = SortedJson::parse(*answer).get<std::string>();
        ASSERT_EQ(secret.size(), 32u);
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
        EXPECT_EQ(secret[12], '4');
        EXPECT_THAT(std::string("89ab"), ::testing::HasSubstr(std::string(1, secret[16])));
        EXPECT_EQ(stored_secret(*app, "extension_secret"), secret);
        secrets.push_back(secret);
    }
    EXPECT_NE(secrets[0], secrets[1]);
    EXPECT_EQ(get(*app, "extension_secret"), kMarker);
    EXPECT_EQ(settings_table(*app), before);
}

// More saves than the pool has task threads: the other commands still answer while they wait.
TEST(SecretsLane, SlowSavesHoldNoTaskThread) {
    auto app = FakeApp::create();
    auto store = std::make_shared<test::GatedSecretsStore>();
    app->set_secrets_store(store);
    constexpr int kSaves = 12;  // the fake's pool has 4 task threads
    std::vector<std::future<Result<std::string>>> saves;
    for (int i = 0; i < kSaves; ++i)
        saves.push_back(std::async(std::launch::async, [&app, i] {
            return set(*app, "claude_api_key", "sk-" + std::to_string(i));
        }));
    ASSERT_TRUE(store->gate.wait_for_arrival());

    EXPECT_EQ(call(*app, "get_clips", {{"limit", 5}}), "[]");
    EXPECT_EQ(get(*app, "theme"), "null");
    EXPECT_EQ(call(*app, "get_stats").has_value(), true);

    store->gate.open();
    for (auto& save : saves) EXPECT_EQ(save.get(), "null");
    // The lane keeps the order in which the saves were asked for.
    EXPECT_TRUE(get(*app, "claude_api_key").has_value());
}

// Work asked for before the store is in place waits for it on the lane instead of failing.
TEST(SecretsLane, JobsAskedBeforeTheOpeningFindTheOpenedStore) {
    auto app = FakeApp::create();
    app->set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    std::promise<void> release;
    auto opened = std::make_shared<secrets::MemorySecretsStore>();
    app->with_secrets([&](secrets::SecretsStore&) {
        release.get_future().wait();
        app->set_secrets_store(opened);
    });
    auto pending = std::async(std::launch::async, [&] { return set(*app, "notion_api_key", "secret_x"); });
    EXPECT_EQ(call(*app, "get_clips", {{"limit", 1}}), "[]");
    release.set_value();
    EXPECT_EQ(pending.get(), "null");
    EXPECT_EQ(opened->get_secret("notion_api_key").value_or(std::nullopt), "secret_x");
}

}  // namespace
}  // namespace brimel::commands
