/*
 * Gathers the sync settings and secrets into one SyncConfig for a callback, and converts the
 * shared key between its Base64 text and raw bytes. Missing values pass through as empty texts, so
 * the user of the configuration has to check for them.
 */
#include "outbound/sync_config.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <optional>

#include "secrets/secret_text.hpp"
#include "store/settings.hpp"
#include "util/base64.hpp"
#include "util/secret_memory.hpp"

namespace brimel::outbound {

namespace {

// Both a failed read and an absent setting end as the empty text.
std::string setting_or_empty(sqlite3* db, std::string_view key) {
    auto value = store::read_setting_text(db, key);
    return value && *value ? std::move(**value) : std::string();
}

}  // namespace

void with_sync_config(AppHandle& app, std::function<void(Result<SyncConfig>)> then) {
    secrets::with_secret_texts(
        app, {"supabase_anon_key", kSyncKeySecret},
        [&app, then = std::move(then)](std::vector<std::optional<std::string>> secrets) {
            // Run at once as a lambda so that a failed TRY returns here and `then` still gets the
            // error. The database lock is also released on return, before `then` runs, which lets
            // the callback take it again.
            auto config = [&]() -> Result<SyncConfig> {
                SyncConfig config;
                // The indexes follow the order of the names requested above.
                config.anon_key = std::move(secrets[0]).value_or("");
                config.key_text = std::move(secrets[1]).value_or("");
                auto db = TRY(app.db().lock());
                config.supabase_url = setting_or_empty(db->get(), "supabase_url");
                config.device_id = setting_or_empty(db->get(), "sync_device_id");
                return config;
            }();
            then(std::move(config));
        });
}

Result<CryptoKey> decode_sync_key(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return fail(kInvalidSyncKeyPrefix + bytes.error());
    CryptoKey key{};
    const bool fits = bytes->size() == key.size();
    if (fits) std::ranges::copy(*bytes, key.begin());
    // The decoded copy is wiped before the length is judged, so a key of the wrong size is cleared
    // too.
    wipe_bytes(bytes->data(), bytes->size());
    if (!fits) return fail(kSyncKeyLengthText);
    return key;
}

Result<std::string> new_sync_key_text() {
    CryptoKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("Failed to generate random key");
    std::string text = base64_encode(key);
    // The raw bytes are cleared once encoded; the returned text still holds the key.
    wipe_bytes(key.data(), key.size());
    return text;
}

std::vector<HttpHeader> sync_auth_headers(const std::string& anon_key) {
    return {{"apikey", anon_key}, {"Authorization", "Bearer " + anon_key}};
}

}  // namespace brimel::outbound
