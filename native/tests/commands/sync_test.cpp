// The three sync commands through the dispatcher, with two program homes sharing one hosted table
// (a local fake of it): clips going from one home to the other and never back, what deleting and
// wiping do, the configuration as the commands read it, and a new key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "secrets/secrets_store.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_sync_table.hpp"
#include "support/sync_home.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::FakeSyncTable;
using test::SyncHome;

std::string push(SyncHome& home) { return call(home.app(), "sync_push").value_or("<failed>"); }
std::string pull(SyncHome& home) { return call(home.app(), "sync_pull").value_or("<failed>"); }
// A pull's answer: the clips stored and the rows that did not open under the key.
std::string pulled(int stored, int unreadable = 0) {
    return R"({"stored":)" + std::to_string(stored) + R"(,"unreadable":)" + std::to_string(unreadable) + "}";
}

class TwoHomes : public testing::Test {
protected:
    FakeSyncTable table{test::kAnonKey};
    SyncHome a{table, "device-a"};
    SyncHome b{table, "device-b"};
};

TEST_F(TwoHomes, ClipsGoFromOneHomeToTheOtherAndNeverBack) {
    a.add_clip({.id = "a1", .content = "first from a", .created_at = 10});
    a.add_clip({.id = "a2", .content = "second from a", .created_at = 20});
    a.add_clip({.id = "a3", .content = "a password", .created_at = 30, .secret = true, .type = "secret"});

    EXPECT_EQ(push(a), "2");
    EXPECT_EQ(pull(b), pulled(2));
    EXPECT_EQ(b.contents(), (std::vector<std::string>{"second from a", "first from a"}));

    // What b took in stays here; a sees none of its own rows come back.
    EXPECT_EQ(push(b), "0");
    EXPECT_EQ(table.count("POST"), 2u);
    EXPECT_EQ(pull(a), pulled(0));
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM clips"), 3);

    b.add_clip({.id = "b1", .content = "from b", .created_at = 40});
    EXPECT_EQ(push(b), "1");
    EXPECT_EQ(pull(a), pulled(1));
    EXPECT_EQ(pull(b), pulled(0));
    EXPECT_EQ(a.contents(), (std::vector<std::string>{"from b", "a password", "second from a", "first from a"}));
    // The secret never left a, not even sealed.
    for (const auto& row : table.rows()) EXPECT_NE(row.value("id", ""), "a3");
}

TEST_F(TwoHomes, AClipDeletedOrWipedHereComesBackWithTheNextPull) {
    a.add_clip({.id = "a1", .content = "one", .created_at = 10});
    a.add_clip({.id = "a2", .content = "two", .created_at = 20});
    ASSERT_EQ(push(a), "2");
    ASSERT_EQ(pull(b), pulled(2));

    const std::string two = store::query_single_value<std::string>(b.db(), "SELECT id FROM clips WHERE content = 'two'").value_or("");
    EXPECT_EQ(call(b.app(), "delete_clip", {{"clipId", two}}).value_or("<failed>"), "null");
    EXPECT_EQ(pull(b), pulled(1));
    EXPECT_EQ(b.contents(), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(pull(b), pulled(0));

    EXPECT_EQ(call(b.app(), "wipe_all_clips").value_or("<failed>"), "2");
    EXPECT_EQ(pull(b), pulled(2));
    EXPECT_EQ(b.contents(), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(push(b), "0");
}

TEST_F(TwoHomes, TheCommandsReadTheirConfigurationFromTheSettingsAndTheSecrets) {
    a.add_clip({.id = "a1", .content = "x"});
    ASSERT_TRUE(store::execute(a.db(), "DELETE FROM settings WHERE key = 'supabase_url'"));
    EXPECT_EQ(error_of(call(a.app(), "sync_push")), "Supabase not configured");
    EXPECT_EQ(error_of(call(a.app(), "sync_pull")), "Supabase sync not configured");
    ASSERT_TRUE(
        store::execute(a.db(), "INSERT INTO settings (key, value) VALUES ('supabase_url', ?1)", {table.base_url()}));

    ASSERT_TRUE(a.app().memory_secrets().set_secret("sync_encryption_key", ""));
    EXPECT_EQ(error_of(call(a.app(), "sync_push")), "Sync encryption key not set. Generate one in Settings > Sync.");
    ASSERT_TRUE(a.app().memory_secrets().set_secret("sync_encryption_key", test::sync_key_text(1, 16)));
    EXPECT_EQ(error_of(call(a.app(), "sync_pull")), "Sync key must be 32 bytes");

    // A store that cannot be read holds no anon key.
    a.app().set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    EXPECT_EQ(error_of(call(a.app(), "sync_push")), "Supabase not configured");
    EXPECT_EQ(table.requests().size(), 0u);

    b.app().db().mark_poisoned();
    EXPECT_EQ(error_of(call(b.app(), "sync_pull")), kPoisonedLockText);
}

TEST_F(TwoHomes, AGeneratedKeyIsStoredAndUsedByTheNextPush) {
    const auto answer = call(a.app(), "sync_generate_key");
    ASSERT_TRUE(answer) << answer.error();
    const std::string key = SortedJson::parse(*answer).get<std::string>();
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(key.back(), '=');
    EXPECT_EQ(a.app().memory_secrets().get_secret("sync_encryption_key").value_or(std::nullopt), key);

    a.add_clip({.id = "a1", .content = "under the new key"});
    EXPECT_EQ(push(a), "1");
    ASSERT_EQ(table.rows().size(), 1u);
    EXPECT_EQ(test::unseal(key, table.rows()[0].value("encrypted_content", "")), "under the new key");

    // b still has the old key: the row is passed over, and said unreadable, until b has the new one too.
    EXPECT_EQ(pull(b), pulled(0, 1));
    ASSERT_TRUE(b.app().memory_secrets().set_secret("sync_encryption_key", key));
    EXPECT_EQ(pull(b), pulled(1));
    EXPECT_EQ(b.contents(), std::vector<std::string>{"under the new key"});

    EXPECT_NE(call(a.app(), "sync_generate_key").value_or(*answer), *answer);
}

TEST_F(TwoHomes, AKeyThatCannotBeStoredAnswersTheStoresText) {
    a.app().set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    EXPECT_EQ(error_of(call(a.app(), "sync_generate_key")), secrets::kSecretsNotInitializedText);
}

}  // namespace
}  // namespace brimel::commands
