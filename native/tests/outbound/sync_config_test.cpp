// What push and pull work from: the configuration as read from the settings and the secrets, the
// refusals of an incomplete one and of a key that is not 32 bytes of strict Base64, and new keys.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "outbound/sync_config.hpp"
#include "outbound/sync_pull.hpp"
#include "outbound/sync_push.hpp"
#include "store/sqlite.hpp"
#include "support/fake_sync_table.hpp"
#include "support/sync_home.hpp"
#include "util/base64.hpp"

namespace brimel::outbound {
namespace {

using test::FakeSyncTable;
using test::SyncHome;
using test::error_text;
using test::sync_key_text;

// Folds the answer of with_sync_config into one string, so a check compares all four fields at
// once: address, device id, anon key and sync key with "|" between them. An error comes back in
// angle brackets, and a configuration with nothing in it reads "|||".
std::string read_config(AppHandle& app) {
    // The callback holds its own share of the promise, so an answer that comes after the wait
    // below has given up still has a promise to set.
    auto promise = std::make_shared<std::promise<Result<SyncConfig>>>();
    auto got = promise->get_future();
    with_sync_config(app, [promise](Result<SyncConfig> config) { promise->set_value(std::move(config)); });
    // A callback that is never called ends as a failed comparison after ten seconds instead of
    // hanging the run.
    if (got.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "<no answer>";
    const auto config = got.get();
    if (!config) return "<" + config.error() + ">";
    return config->supabase_url + "|" + config->device_id + "|" + config->anon_key + "|" + config->key_text;
}

TEST(SyncConfig, ReadsTheSettingsAndTheSecretsAndTakesWhatIsMissingAsEmpty) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    EXPECT_EQ(read_config(home.app()), table.base_url() + "|device-a|anon-test-key|" + sync_key_text(1));

    // Three ways to be missing: the settings rows are gone, one secret is stored as empty text,
    // the other is deleted. None of them is an error here; refusing an empty field is left to push
    // and pull.
    ASSERT_TRUE(store::execute(home.db(), "DELETE FROM settings WHERE key IN ('supabase_url', 'sync_device_id')"));
    ASSERT_TRUE(home.app().memory_secrets().set_secret("supabase_anon_key", ""));
    ASSERT_TRUE(home.app().memory_secrets().delete_secret("sync_encryption_key"));
    EXPECT_EQ(read_config(home.app()), "|||");

    SyncHome unreadable(table, "device-b");
    // With this store in place both keys read as empty, while the address and the device id still
    // come from the settings.
    unreadable.app().set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    EXPECT_EQ(read_config(unreadable.app()), table.base_url() + "|device-b||");
    // Unlike a missing value, a poisoned database answers an error. It is marked last because the
    // read above still needs the settings.
    unreadable.app().db().mark_poisoned();
    EXPECT_EQ(read_config(unreadable.app()), std::string("<") + kPoisonedLockText + ">");
}

TEST(SyncConfig, AnIncompleteConfigurationFailsBeforeAnyRequest) {
    FakeSyncTable table(test::kAnonKey);
    SyncHome home(table, "device-a");
    home.add_clip({.id = "c1", .content = "x"});
    // push and pull are the expected error texts; the two runs word the same gap differently.
    struct Case {
        const char* what;
        SyncConfig config;
        std::string push, pull;
    };
    const SyncConfig full = home.config();
    // Push has a text of its own for a missing sync key, while pull has one text for every gap.
    // With nothing set, push names the configuration and not the key, so the address and the anon
    // key are looked at first.
    const Case cases[] = {
        {"no address", {"", "device-a", full.anon_key, full.key_text}, "Supabase not configured",
         "Supabase sync not configured"},
        {"no anon key", {full.supabase_url, "device-a", "", full.key_text}, "Supabase not configured",
         "Supabase sync not configured"},
        {"no sync key", {full.supabase_url, "device-a", full.anon_key, ""},
         "Sync encryption key not set. Generate one in Settings > Sync.", "Supabase sync not configured"},
        {"nothing", {}, "Supabase not configured", "Supabase sync not configured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_text(sync_push(home.app(), c.config)), c.push);
        EXPECT_EQ(error_text(sync_pull(home.app(), c.config)), c.pull);
    }
    // Also with nothing to send.
    ASSERT_TRUE(store::execute(home.db(), "DELETE FROM clips"));
    // cases[2] lacks only the sync key. The refusal must not depend on there being a clip to
    // encrypt.
    EXPECT_EQ(error_text(sync_push(home.app(), cases[2].config)), cases[2].push);
    EXPECT_EQ(table.requests().size(), 0u);
}

TEST(SyncKey, OnlyStrictBase64OfThirtyTwoBytesIsAKey) {
    const std::string valid = sync_key_text(1);
    // 32 bytes are ten groups of three and two bytes over, so eleven groups of four symbols, the
    // last one ending in a single "=".
    ASSERT_EQ(valid.size(), 44u);
    std::string trailing_bits = valid;
    trailing_bits[42] = 'B';  // "A" there leaves the two bits past the 32nd byte zero
    struct Case {
        std::string text, error;
    };
    // 31, 32 and 33 bytes all encode to 44 symbols, so only the decoded size tells them apart. A
    // bad symbol is reported ahead of a bad length: with the space or the newline added the text
    // has 45 symbols, yet the error names the symbol. Bytes of 0xfb encode with "+" and "/", which
    // are accepted, while "-" and "_" of the URL alphabet are not.
    const Case cases[] = {
        {valid, ""},
        {sync_key_text(1, 16), "Sync key must be 32 bytes"},
        {sync_key_text(1, 48), "Sync key must be 32 bytes"},
        {sync_key_text(1, 31), "Sync key must be 32 bytes"},
        {sync_key_text(1, 33), "Sync key must be 32 bytes"},
        {"", "Sync key must be 32 bytes"},
        {valid.substr(0, 43), "Invalid sync key: bad length"},
        {valid + "=", "Invalid sync key: bad length"},
        {valid.substr(0, 40) + "A===", "Invalid sync key: bad padding"},
        {trailing_bits, "Invalid sync key: bad symbol 'B' at offset 42"},
        {" " + valid, "Invalid sync key: bad symbol 0x20 at offset 0"},
        {valid.substr(0, 20) + "\n" + valid.substr(20), "Invalid sync key: bad symbol 0x0A at offset 20"},
        {base64_encode(std::vector<uint8_t>(32, 0xfb)), ""},
        {std::string(43, '-') + "=", "Invalid sync key: bad symbol '-' at offset 0"},
        {std::string(43, '_') + "=", "Invalid sync key: bad symbol '_' at offset 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto key = decode_sync_key(c.text);
        // An accepted key gives the empty text, so an empty error in a case means success.
        EXPECT_EQ(key ? "" : key.error(), c.error);
    }
    const auto key = decode_sync_key(valid);
    ASSERT_TRUE(key);
    // The bytes of this key count up from 1, so the first and the last show that the order and the
    // full length survive decoding.
    EXPECT_EQ((*key)[0], 1);
    EXPECT_EQ((*key)[31], 32);
}

TEST(SyncKey, BothRunsRefuseABadKeyBeforeAnyRequest) {
    FakeSyncTable table(test::kAnonKey);
    // Two keys that decode to a wrong length and one text that does not decode at all.
    for (const std::string key : {sync_key_text(1, 16), sync_key_text(1, 48), std::string("not a key")}) {
        SCOPED_TRACE(key);
        SyncHome home(table, "device-a", key);
        home.add_clip({.id = "c1", .content = "x"});
        // The expected text comes from decode_sync_key itself: both runs have to pass its error on
        // unchanged.
        const std::string error = decode_sync_key(key).error();
        EXPECT_EQ(error_text(sync_push(home.app(), home.config())), error);
        EXPECT_EQ(error_text(sync_pull(home.app(), home.config())), error);
    }
    EXPECT_EQ(table.requests().size(), 0u);
}

TEST(SyncKey, ANewKeyIsThirtyTwoRandomBytesInPaddedBase64) {
    const auto first = new_sync_key_text();
    const auto second = new_sync_key_text();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 44u);
    EXPECT_EQ(first->back(), '=');
    // The size and the "=" above would also fit 31 bytes; decoding settles that there are 32.
    EXPECT_TRUE(decode_sync_key(*first));
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace brimel::outbound
