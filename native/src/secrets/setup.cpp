/*
 * Opens the encrypted store, installs it or its always-failing substitute, then runs the migration
 * and the extension-secret bootstrap under one database lock.
 */
#include "secrets/setup.hpp"

#include <cstdio>
#include <memory>

#include "secrets/migrate.hpp"
#include "secrets/stronghold.hpp"

namespace brimel::secrets {

void run_secrets_setup(CoreApp& app, int work_factor) {
    auto store = open_stronghold_store(app.folders(), secrets_passphrase(), work_factor);
    if (!store) {
        app.set_secrets_store(std::make_shared<UnopenedSecretsStore>());
        std::fprintf(stderr, "[secrets] Failed to init vault: %s\n", store.error().c_str());
        return;
    }
    // Installed before the migration, which reaches the store through `app.secrets()`.
    app.set_secrets_store(std::move(*store));

    auto db = app.db().lock();
    if (!db) return;  // an earlier holder failed: the next start tries again
    if (auto moved = migrate_secrets(**db, app); !moved)
        std::fprintf(stderr, "[secrets] Migration failed: %s\n", moved.error().c_str());
    // Runs even after a failed migration: it looks in the settings table itself before making a
    // new secret.
    if (auto ensured = ensure_extension_secret(**db, app); !ensured)
        std::fprintf(stderr, "[secrets] extension_secret bootstrap failed: %s\n", ensured.error().c_str());
}

}  // namespace brimel::secrets
