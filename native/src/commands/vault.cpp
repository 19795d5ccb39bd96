#include "commands/vault.hpp"

#include <openssl/crypto.h>

#include <charconv>
#include <mutex>

#include "commands/encoding.hpp"
#include "core/state.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"

namespace brimel {

namespace {

// Fixed for the life of a database: a check value sealed from another text opens to false.
constexpr std::string_view kVerificationText = "brimel-vault-ok";
static_assert(kVerificationText.size() == 15);

// One unlock at a time: two first unlocks could otherwise store the check value of one password
// and the key of the other.
std::mutex unlock_mutex;

// Minutes of inactivity before the vault locks itself; nothing for 0 or an unreadable value.
std::optional<int64_t> read_timeout_minutes(AppHandle& app) {
    std::optional<std::string> text;
    {
        auto db = app.db().lock();
        if (!db) return std::nullopt;
        text = read_setting_text((*db)->get(), "vault_timeout_minutes").value_or(std::nullopt);
    }
    if (!text) return std::nullopt;
    int64_t minutes = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), minutes);
    if (ec != std::errc() || end != text->data() + text->size() || minutes <= 0) return std::nullopt;
    return minutes;
}

void forget_key(VaultKey& state) {
    if (state.key) wipe_bytes(state.key->data(), state.key->size());
    state.key.reset();
}

Status store_key(AppHandle& app, const CryptoKey& key) {
    auto vault = app.vault().lock();
    if (!vault) return fail(kVaultLockPoisonedText);
    forget_key(**vault);
    (*vault)->key = key;
    (*vault)->last_used_ms = now_ms();
    return {};
}

}  // namespace

Result<std::unique_ptr<VaultKeyCopy>> touch_vault(AppHandle& app, bool want_key) {
    std::optional<int64_t> timeout = read_timeout_minutes(app);
    auto vault = app.vault().lock();
    if (!vault) return fail(kVaultLockPoisonedText);
    int64_t now = now_ms();
    if ((*vault)->key && timeout && add_minutes_saturating((*vault)->last_used_ms, *timeout) <= now)
        forget_key(**vault);
    (*vault)->last_used_ms = now;
    if (!want_key || !(*vault)->key) return nullptr;
    return std::make_unique<VaultKeyCopy>(*(*vault)->key);
}

namespace commands {

Result<std::string> vault_unlock(AppHandle& app, const CommandArgs& args) {
    std::lock_guard serial(unlock_mutex);
    TRY(touch_vault(app, false));

    std::string salt;
    {
        auto db = app.db().lock();
        if (!db) return fail(kDbLockPoisonedText);
        std::optional<std::string> stored = read_setting_text((*db)->get(), "vault_salt").value_or(std::nullopt);
        if (stored) {
            salt = std::move(*stored);
        } else {
            salt = generate_salt();
            TRY(execute((*db)->get(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault_salt', ?1)",
                               {salt}));
        }
    }

    // Before anything else is stored: a failed derivation must leave no check value and no key.
    auto derived = derive_password_key(args.text("masterPassword"), salt);
    if (!derived) return fail(std::move(derived).error());
    VaultKeyCopy key(*derived);
    wipe_bytes(derived->data(), derived->size());

    std::optional<std::string> verify;
    {
        auto db = app.db().lock();
        if (!db) return fail(kDbLockPoisonedText);
        verify = read_setting_text((*db)->get(), "vault_verify").value_or(std::nullopt);
    }

    if (verify) {
        auto opened = decrypt_base64(key.get(), *verify);
        if (!opened) return encode_bool(false);
        bool matches = opened->size() == kVerificationText.size() &&
                       CRYPTO_memcmp(opened->data(), kVerificationText.data(), kVerificationText.size()) == 0;
        if (!matches) return encode_bool(false);
        TRY(store_key(app, key.get()));
        return encode_bool(true);
    }

    auto blob = encrypt_bytes(key.get(), kVerificationText);
    if (!blob) return fail("Failed to create vault verification: " + blob.error());
    std::string check = base64_encode(*blob);
    {
        auto db = app.db().lock();
        if (!db) return fail(kDbLockPoisonedText);
        TRY(execute((*db)->get(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault_verify', ?1)",
                           {check}));
    }
    TRY(store_key(app, key.get()));
    return encode_bool(true);
}

Result<std::string> vault_lock(AppHandle& app, const CommandArgs&) {
    auto vault = app.vault().lock();
    if (!vault) return fail(kVaultLockPoisonedText);
    forget_key(**vault);
    return encode_null();
}

}  // namespace commands

}  // namespace brimel
