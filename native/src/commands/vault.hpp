// The master-password vault: unlocking turns the master password into the key held in VaultState,
// proved against the check value in settings; locking, or a spell without a use of the key longer
// than vault_timeout_minutes, forgets it.
#pragma once

#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "crypto.hpp"
#include "handle/app_handle.hpp"
#include "util/result.hpp"

namespace brimel::commands {

inline constexpr const char* kVaultLockPoisonedText = "Vault state lock poisoned";
inline constexpr const char* kVaultLockedText = "Vault is locked. Unlock it first.";

// A copy of the vault key, wiped when it goes.
class VaultKeyCopy {
public:
    explicit VaultKeyCopy(const CryptoKey& key) : key_(key) {}
    VaultKeyCopy(const VaultKeyCopy&) = delete;
    VaultKeyCopy& operator=(const VaultKeyCopy&) = delete;
    ~VaultKeyCopy() { wipe_bytes(key_.data(), key_.size()); }
    const CryptoKey& get() const { return key_; }

private:
    CryptoKey key_;
};

// Peek: a command that needs no key (listing, deleting) and so does not defer the lock.
// Use: a command that works with the key.
enum class VaultAccess { Peek, Use };

// Marks a vault command: locks the vault first when it has been idle past the timeout. A use of an
// unlocked vault then counts as activity (the timeout, read now, runs again from now, also on a
// timer that locks the vault with no command arriving) and answers a copy of the key; otherwise
// the answer is null. Errors: "Vault state lock poisoned".
Result<std::unique_ptr<VaultKeyCopy>> touch_vault(AppHandle& app, VaultAccess access);

Result<std::string> vault_unlock(AppHandle& app, const CommandArgs& args);
Result<std::string> vault_lock(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
