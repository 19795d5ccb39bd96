/*
 * Routes each setting by its key: plain ones are read or written at once under the database lock,
 * sensitive ones go to the secrets store through with_secrets. The helpers for plain settings
 * return a Result that goes straight to the reply, while work on secrets passes its Result through
 * answer_with. Status and rotation take the secrets path only.
 */
#include "commands/settings.hpp"

#include <functional>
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

// Tells presence without the value; a failed lookup stays an error and is not reported as "not
// stored".
Result<bool> secret_is_stored(secrets::SecretsStore& secrets, const std::string& name) {
    auto value = TRY(secrets.get_secret(name));
    return value.has_value();
}

// Answers with what `work` gives from the store, on the secrets lane.
void answer_from_secrets(AppHandle& app, CommandReply reply,
                         std::function<Result<std::string>(secrets::SecretsStore&)> work) {
    // The closure owns the reply and the work, so neither depends on this call's frame when the
    // lane runs them.
    app.with_secrets([reply = std::move(reply), work = std::move(work)](secrets::SecretsStore& secrets) {
        answer_with(reply, "secrets", [&] { return work(secrets); });
    });
}

Result<std::string> get_plain_setting(AppHandle& app, const std::string& key) {
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    // A value that cannot be read shows as no value.
    return encode_optional_text(store::read_setting_text((*db)->get(), key).value_or(std::nullopt));
}

Result<std::string> set_plain_setting(AppHandle& app, const std::string& key, const std::string& value) {
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    TRY(store::write_setting((*db)->get(), key, value));
    return encode_null();
}

}  // namespace

void get_setting(AppHandle& app, CommandArgs args, CommandReply reply) {
    std::string key = args.text("key");
    if (!secrets::is_sensitive_setting_key(key)) return reply(get_plain_setting(app, key));
    // The key is captured by value because the local string ends with this function.
    answer_from_secrets(app, std::move(reply), [key](secrets::SecretsStore& secrets) -> Result<std::string> {
        const bool stored = TRY(secret_is_stored(secrets, key));
        return stored ? encode_text(kConfiguredMarker) : encode_null();
    });
}

void set_setting(AppHandle& app, CommandArgs args, CommandReply reply) {
    std::string key = args.text("key");
    std::string value = args.text("value");
    // Tested before the marker, so a plain setting whose text equals the marker is written like
    // any other value.
    if (!secrets::is_sensitive_setting_key(key)) return reply(set_plain_setting(app, key, value));
    // The page saves back what get_setting showed it: the marker keeps the stored secret.
    if (value == kConfiguredMarker) return reply(encode_null());
    answer_from_secrets(app, std::move(reply),
                        [key, value = std::move(value)](secrets::SecretsStore& secrets) -> Result<std::string> {
                            // Saving an empty text removes the secret, after which get_setting
                            // answers null for the key instead of the marker.
                            if (value.empty()) TRY(secrets.delete_secret(key));
                            else TRY(secrets.set_secret(key, value));
                            return encode_null();
                        });
}

void get_api_key_status(AppHandle& app, CommandArgs, CommandReply reply) {
    answer_from_secrets(app, std::move(reply), [](secrets::SecretsStore& secrets) -> Result<std::string> {
        ApiKeyStatus status;
        // The first lookup that fails ends the answer with its error, so the page gets no
        // half-filled status.
        status.claude = TRY(secret_is_stored(secrets, "claude_api_key"));
        status.extension = TRY(secret_is_stored(secrets, "extension_secret"));
        status.supabase = TRY(secret_is_stored(secrets, "supabase_anon_key"));
        // Reachability of the Ollama server is not probed: the classification task finds out itself.
        status.ollama_reachable = false;
        return encode_api_key_status(status);
    });
}

void rotate_extension_secret(AppHandle& app, CommandArgs, CommandReply reply) {
    answer_from_secrets(app, std::move(reply), [](secrets::SecretsStore& secrets) -> Result<std::string> {
        const std::string secret = secrets::new_extension_secret();
        // Stored before it is answered: if the save fails, the page receives the error and not a
        // secret that was not kept.
        TRY(secrets.set_secret("extension_secret", secret));
        return encode_text(secret);
    });
}

}  // namespace brimel::commands
