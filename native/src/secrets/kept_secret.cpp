/*
 * Mirrors one named secret in memory beside the store that holds it. The wrapper calls the inner
 * store first and touches the mirror only when that call succeeds and the name matches, so a
 * failed write leaves the old text in place.
 */
#include "secrets/kept_secret.hpp"

#include "util/secret_memory.hpp"

namespace brimel::secrets {

KeptSecret::~KeptSecret() { wipe_text(value_); }

void KeptSecret::replace(const std::optional<std::string>& value) {
    std::lock_guard lock(mutex_);
    wipe_text(value_);
    // Reserved first: the text is written once, into a buffer that is wiped when it goes.
    if (value) {
        value_.reserve(value->size());
        value_.assign(*value);
    }
}

bool KeptSecret::check(const std::function<bool(std::string_view value)>& check) const {
    std::lock_guard lock(mutex_);
    // The callback runs with the mutex held, so it must not call replace or check on the same
    // object: std::mutex is not recursive.
    return check(value_);
}

Result<std::optional<std::string>> KeepingSecretsStore::get_secret(const std::string& name) {
    auto value = inner_->get_secret(name);
    if (value && name == kept_.name()) kept_.replace(*value);
    return value;
}

Status KeepingSecretsStore::set_secret(const std::string& name, const std::string& value) {
    auto saved = inner_->set_secret(name, value);
    if (saved && name == kept_.name()) kept_.replace(value);
    return saved;
}

Status KeepingSecretsStore::delete_secret(const std::string& name) {
    auto deleted = inner_->delete_secret(name);
    if (deleted && name == kept_.name()) kept_.replace(std::nullopt);
    return deleted;
}

}  // namespace brimel::secrets
