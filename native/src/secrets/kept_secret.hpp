// One stored secret kept in memory as well, for a reader that must not wait behind the secrets
// lane: the loopback API checks the extension's secret on every request, and a save holds the lane
// for seconds while it rewrites the encrypted file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/secrets_store.hpp"

namespace brimel::secrets {

class KeptSecret {
public:
    explicit KeptSecret(std::string name) : name_(std::move(name)) {}
    ~KeptSecret();
    KeptSecret(const KeptSecret&) = delete;
    KeptSecret& operator=(const KeptSecret&) = delete;

    const std::string& name() const { return name_; }
    // The stored value as last read or written; none: removed. The old text is wiped.
    void replace(const std::optional<std::string>& value);
    // Answers `check` on the value under the copy's lock, so that no copy of it is made; the
    // value is the empty text while none is known.
    bool check(const std::function<bool(std::string_view value)>& check) const;

private:
    const std::string name_;
    mutable std::mutex mutex_;
    std::string value_;
};

// Passes everything on to `inner` and keeps `kept` in step with each read, write and removal of
// its secret that succeeds.
class KeepingSecretsStore : public SecretsStore {
public:
    KeepingSecretsStore(std::shared_ptr<SecretsStore> inner, KeptSecret& kept)
        : inner_(std::move(inner)), kept_(kept) {}
    Result<std::optional<std::string>> get_secret(const std::string& name) override;
    Status set_secret(const std::string& name, const std::string& value) override;
    Status delete_secret(const std::string& name) override;

private:
    std::shared_ptr<SecretsStore> inner_;
    KeptSecret& kept_;
};

}  // namespace brimel::secrets
