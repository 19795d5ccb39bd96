/*
 * Encrypts credential passwords and URLs with the vault key, keeps them as Base64 text in the
 * credentials table, and decrypts a password on request. The commands touch the vault first and
 * take the database lock afterwards. Those that need the key get their own copy from unlocked_key;
 * the others only peek at the vault and ignore the outcome.
 */
#include "commands/credentials.hpp"

#include "commands/encoding.hpp"
#include "commands/vault.hpp"
#include "crypto.hpp"
#include "store/connection.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

namespace {

// touch_vault can succeed with a null key, which means a locked vault. Turning that into an error
// here lets callers use the key without a check.
Result<std::unique_ptr<VaultKeyCopy>> unlocked_key(AppHandle& app) {
    auto key = TRY(touch_vault(app, VaultAccess::Use));
    if (!key) return fail(kVaultLockedText);
    return key;
}

// Base64 lets the encrypted bytes be bound as text; decrypt_base64 undoes both steps when the
// password is revealed.
Result<std::string> seal_text(const CryptoKey& key, const std::string& text) {
    auto blob = TRY(encrypt_bytes(key, text));
    return base64_encode(blob);
}

// The stored password text: the bytes of a text value, or of a blob value.
Result<std::string> read_stored_password(sqlite3* db, const std::string& id) {
    auto stmt = TRY(store::Statement::prepare(db, "SELECT encrypted_password FROM credentials WHERE id = ?1"));
    TRY(stmt.bind_all({id}));
    if (!TRY(stmt.step())) return fail("Query returned no rows");
    if (auto bytes = stmt.bytes(0)) return std::string(bytes->begin(), bytes->end());
    return stmt.text(0);
}

}  // namespace

Result<store::Credential> credential_from_row(const store::Statement& row) {
    // The indexes follow the column order of both list statements, so a column added to one must
    // be added to the other and here.
    TRY(row.opt_text(3));  // read and discarded: no command reveals the URL
    store::Credential c;
    c.id = TRY(row.text(0));
    c.label = TRY(row.text(1));
    c.username = TRY(row.opt_text(2));
    c.project_id = TRY(row.opt_text(4));
    return c;
}

Result<std::string> vault_save_credential(AppHandle& app, const CommandArgs& args) {
    auto key = TRY(unlocked_key(app));
    std::string password = TRY(seal_text(key->get(), args.text("password")));
    // Without a URL the column stays NULL. An empty string counts as given and is sealed like any
    // other.
    store::SqlValue url = nullptr;
    if (auto plain_url = args.opt_text("url")) url = TRY(seal_text(key->get(), *plain_url));
    // Both values are sealed by now, so the key copy is gone before the wait for the database
    // lock.
    key.reset();

    const store::SqlValue project = store::value_or_null(args.opt_text("projectId"));
    int64_t now = now_ms();
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    TRY(store::execute((*db)->get(),
                       "INSERT INTO credentials (id, label, username, encrypted_password, encrypted_url, project_id, "
                       "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       {new_uuid_v4(), args.text("label"), args.text("username"), password, url, project, now, now}));
    return encode_null();
}

Result<std::string> vault_get_credentials(AppHandle& app, const CommandArgs& args) {
    // Listing needs no key, so a poisoned vault-state lock does not stop it.
    (void)touch_vault(app, VaultAccess::Peek);
    // Declared outside the block so that the lock is released before the list is encoded.
    std::vector<store::Credential> list;
    {
        auto db = app.db().lock();
        if (!db) return fail(store::kDbLockPoisonedText);
        if (auto project = args.opt_text("projectId")) {
            list = TRY(store::query_list<store::Credential>(
                (*db)->get(),
                "SELECT id, label, username, encrypted_url, project_id FROM credentials "
                "WHERE project_id = ?1 ORDER BY label ASC",
                {*project}, credential_from_row));
        } else {
            list = TRY(store::query_list<store::Credential>(
                (*db)->get(), "SELECT id, label, username, encrypted_url, project_id FROM credentials ORDER BY label ASC",
                {}, credential_from_row));
        }
    }
    return encode_credential_list(list);
}

Result<std::string> vault_get_password(AppHandle& app, const CommandArgs& args) {
    auto key = TRY(unlocked_key(app));
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    auto stored = read_stored_password((*db)->get(), args.text("id"));
    if (!stored) return fail("Credential not found: " + stored.error());
    // A blob value can hold arbitrary bytes, so they are checked before being treated as Base64
    // text.
    if (!is_valid_utf8(*stored)) return fail("Invalid stored password encoding");
    std::string password = TRY(decrypt_base64(key->get(), *stored));
    return encode_text(password);
}

Result<std::string> vault_delete_credential(AppHandle& app, const CommandArgs& args) {
    (void)touch_vault(app, VaultAccess::Peek);
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    // An unknown id deletes no row and is still answered with null.
    TRY(store::execute((*db)->get(), "DELETE FROM credentials WHERE id = ?1", {args.text("id")}));
    return encode_null();
}

}  // namespace brimel::commands
