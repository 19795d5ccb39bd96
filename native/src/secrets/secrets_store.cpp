/*
 * Tests a key against a fixed list, and keeps secrets in a mutex-guarded map for the in-memory
 * store. Each map operation holds the lock to its end and reads hand out copies, so no reference
 * into the map escapes.
 */
#include "secrets/secrets_store.hpp"

#include <array>

namespace brimel::secrets {

bool is_sensitive_setting_key(std::string_view key) {
    static constexpr std::array<std::string_view, 6> kKeys = {
        "claude_api_key", "notion_api_key", "extension_secret",
        "supabase_anon_key", "sync_encryption_key", "discord_webhook_url"};
    for (auto k : kKeys)
        if (k == key) return true;
    return false;
}

Result<std::optional<std::string>> MemorySecretsStore::get_secret(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(name);
    // An absent name is a success holding none, not an error.
    if (it == values_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
}

Status MemorySecretsStore::set_secret(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[name] = value;
    return {};
}

Status MemorySecretsStore::delete_secret(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Erasing an absent name still succeeds.
    values_.erase(name);
    return {};
}

}  // namespace brimel::secrets
