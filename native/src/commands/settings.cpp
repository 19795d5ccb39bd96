#include "commands/settings.hpp"

#include <string>

#include "commands/answers.hpp"
#include "commands/encoding.hpp"
#include "secrets/extension_secret.hpp"
#include "secrets/secrets_store.hpp"
#include "store/database.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

namespace {

Result<bool> secret_is_stored(AppHandle& app, const std::string& name) {
    auto value = TRY(app.secrets().get_secret(name));
    return value.has_value();
}

}  // namespace

Result<std::string> get_setting(AppHandle& app, const CommandArgs& args) {
    const std::string& key = args.text("key");
    if (is_sensitive_setting_key(key)) {
        const bool stored = TRY(secret_is_stored(app, key));
        return stored ? encode_text(kConfiguredMarker) : encode_null();
    }
    auto db = app.db().lock();
    if (!db) return fail(kDbLockPoisonedText);
    // A value that cannot be read shows as no value.
    return encode_optional_text(read_setting_text((*db)->get(), key).value_or(std::nullopt));
}

Result<std::string> set_setting(AppHandle& app, const CommandArgs& args) {
    const std::string& key = args.text("key");
    const std::string& value = args.text("value");
    if (is_sensitive_setting_key(key)) {
        // The page saves back what get_setting showed it: the marker keeps the stored secret.
        if (value == kConfiguredMarker) return encode_null();
        if (value.empty()) TRY(app.secrets().delete_secret(key));
        else TRY(app.secrets().set_secret(key, value));
        return encode_null();
    }
    auto db = app.db().lock();
    if (!db) return fail(kDbLockPoisonedText);
    TRY(execute((*db)->get(), "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, value}));
    return encode_null();
}

Result<std::string> get_api_key_status(AppHandle& app, const CommandArgs&) {
    ApiKeyStatus status;
    status.claude = TRY(secret_is_stored(app, "claude_api_key"));
    status.extension = TRY(secret_is_stored(app, "extension_secret"));
    status.supabase = TRY(secret_is_stored(app, "supabase_anon_key"));
    // Reachability of the Ollama server is not probed: the classification task finds out itself.
    status.ollama_reachable = false;
    return encode_api_key_status(status);
}

Result<std::string> rotate_extension_secret(AppHandle& app, const CommandArgs&) {
    const std::string secret = secrets::new_extension_secret();
    TRY(app.secrets().set_secret("extension_secret", secret));
    return encode_text(secret);
}

}  // namespace brimel::commands
