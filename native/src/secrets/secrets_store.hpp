// The store of the six sensitive settings. The encrypted file-backed store implements this; until
// it opens, every operation answers the not-initialised error.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::secrets {

inline constexpr const char* kSecretsNotInitializedText = "Stronghold vault not initialized";
inline constexpr const char* kSecretsLockPoisonedText = "Secrets lock poisoned";

// The settings keys whose values live in the secrets store.
bool is_sensitive_setting_key(std::string_view key);

class SecretsStore {
public:
    virtual ~SecretsStore() = default;
    virtual Result<std::optional<std::string>> get_secret(const std::string& name) = 0;
    virtual Status set_secret(const std::string& name, const std::string& value) = 0;
    virtual Status delete_secret(const std::string& name) = 0;
};

// A store that never opened.
class UnopenedSecretsStore : public SecretsStore {
public:
    Result<std::optional<std::string>> get_secret(const std::string&) override { return fail(kSecretsNotInitializedText); }
    Status set_secret(const std::string&, const std::string&) override { return fail(kSecretsNotInitializedText); }
    Status delete_secret(const std::string&) override { return fail(kSecretsNotInitializedText); }
};

// Secrets kept in memory only (tests, and the program until the encrypted store is in place).
class MemorySecretsStore : public SecretsStore {
public:
    Result<std::optional<std::string>> get_secret(const std::string& name) override;
    Status set_secret(const std::string& name, const std::string& value) override;
    Status delete_secret(const std::string& name) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

}  // namespace brimel::secrets
