#include "commands/vault.hpp"

#include <openssl/crypto.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <charconv>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "commands/encoding.hpp"
#include "runtime/stoppable_timer.hpp"
#include "store/connection.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "store/vault_key.hpp"
#include "util/clock.hpp"

namespace brimel::commands {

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
        text = store::read_setting_text((*db)->get(), "vault_timeout_minutes").value_or(std::nullopt);
    }
    if (!text) return std::nullopt;
    int64_t minutes = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), minutes);
    if (ec != std::errc() || end != text->data() + text->size() || minutes <= 0) return std::nullopt;
    return minutes;
}

// True when a key was held: the vault has just locked.
bool forget_key(store::VaultKey& state) {
    const bool held = state.key.has_value();
    if (held) wipe_bytes(state.key->data(), state.key->size());
    state.key.reset();
    state.lock_due.reset();
    return held;
}

// Tells the page, which shows the credentials as open until then. Sent with the vault state
// released: a listener may use the vault.
void tell_locked(AppHandle& app) { app.emit("vault-locked", "null"); }

}  // namespace

// One wait on its own strand for the latest due time of the inactivity lock. Waits are posted with
// the vault state held, so they run in the order of the uses; a wait that ends after a use has
// moved the due time on leaves the key alone.
class VaultLockTimer : public store::VaultLockWait, public std::enable_shared_from_this<VaultLockTimer> {
public:
    explicit VaultLockTimer(AppHandle& app) : app_(app), timer_(StoppableTimer::create(app.runtime())) {}

    void wait_until(std::chrono::steady_clock::time_point due) override {
        asio::post(timer_->strand(), [self = shared_from_this(), due] {
            // A stop requested after this check cancels the wait below through the strand.
            if (self->timer_->stopped()) return;
            self->timer_->timer().expires_at(due);
            self->timer_->timer().async_wait([self](const std::error_code& ec) {
                if (!ec) self->fire();
            });
        });
    }

private:
    void fire() {
        if (timer_->stopped()) return;
        bool locked = false;
        {
            // Wiping is safe whatever an earlier holder left behind.
            auto vault = app_.vault().lock_even_if_poisoned();
            if (vault->lock_due && *vault->lock_due <= std::chrono::steady_clock::now()) locked = forget_key(*vault);
        }
        if (locked) tell_locked(app_);
    }

    AppHandle& app_;
    std::shared_ptr<StoppableTimer> timer_;
};

namespace {

// A use of the key: both the lock at the next command and the timer count from now. Beyond the
// timer's range only the check at the next command applies.
void record_use(AppHandle& app, store::VaultKey& state, std::optional<int64_t> timeout) {
    state.last_used_ms = now_ms();
    state.lock_due.reset();
    const auto range = std::chrono::steady_clock::duration::max() / 2;
    if (!timeout || *timeout > range / state.timer_minute) return;
    state.lock_due = std::chrono::steady_clock::now() + *timeout * state.timer_minute;
    std::shared_ptr<store::VaultLockWait> timer = state.lock_timer.lock();
    if (!timer) {
        timer = std::make_shared<VaultLockTimer>(app);
        state.lock_timer = timer;
    }
    timer->wait_until(*state.lock_due);
}

Status store_key(AppHandle& app, const CryptoKey& key) {
    std::optional<int64_t> timeout = read_timeout_minutes(app);
    auto vault = app.vault().lock();
    if (!vault) return fail(kVaultLockPoisonedText);
    forget_key(**vault);
    (*vault)->key = key;
    record_use(app, **vault, timeout);
    return {};
}

}  // namespace

Result<std::unique_ptr<VaultKeyCopy>> touch_vault(AppHandle& app, VaultAccess access) {
    std::optional<int64_t> timeout = read_timeout_minutes(app);
    std::unique_ptr<VaultKeyCopy> copy;
    bool locked = false;
    {
        auto vault = app.vault().lock();
        if (!vault) return fail(kVaultLockPoisonedText);
        // The timer may be late (a suspended machine, a busy pool): an overdue key is never handed out.
        if ((*vault)->key && timeout && add_minutes_saturating((*vault)->last_used_ms, *timeout) <= now_ms())
            locked = forget_key(**vault);
        if (access == VaultAccess::Use && (*vault)->key) {
            record_use(app, **vault, timeout);
            copy = std::make_unique<VaultKeyCopy>(*(*vault)->key);
        }
    }
    if (locked) tell_locked(app);
    return copy;
}

Result<std::string> vault_unlock(AppHandle& app, const CommandArgs& args) {
    std::lock_guard serial(unlock_mutex);
    TRY(touch_vault(app, VaultAccess::Peek));

    std::string salt;
    {
        auto db = app.db().lock();
        if (!db) return fail(store::kDbLockPoisonedText);
        std::optional<std::string> stored = store::read_setting_text((*db)->get(), "vault_salt").value_or(std::nullopt);
        if (stored) {
            salt = std::move(*stored);
        } else {
            salt = generate_salt();
            TRY(store::write_setting((*db)->get(), "vault_salt", salt));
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
        if (!db) return fail(store::kDbLockPoisonedText);
        verify = store::read_setting_text((*db)->get(), "vault_verify").value_or(std::nullopt);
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
        if (!db) return fail(store::kDbLockPoisonedText);
        TRY(store::write_setting((*db)->get(), "vault_verify", check));
    }
    TRY(store_key(app, key.get()));
    return encode_bool(true);
}

Result<std::string> vault_lock(AppHandle& app, const CommandArgs&) {
    bool locked = false;
    {
        auto vault = app.vault().lock();
        if (!vault) return fail(kVaultLockPoisonedText);
        locked = forget_key(**vault);
    }
    if (locked) tell_locked(app);
    return encode_null();
}

}  // namespace brimel::commands
