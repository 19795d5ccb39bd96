#include "secrets/migrate.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "secrets/extension_secret.hpp"
#include "secrets/secrets_store.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"

namespace brimel::secrets {

namespace {

// In the order of the move; a failure stops the list at its key.
constexpr std::array<const char*, 6> kMigratedKeys = {"claude_api_key",      "extension_secret",
                                                      "supabase_anon_key",   "notion_api_key",
                                                      "sync_encryption_key", "discord_webhook_url"};

}  // namespace

Result<uint32_t> migrate_secrets(sqlite3* db, AppHandle& app) {
    if (TRY(store::read_setting_flag(db, kMigrationMarkerKey, store::FlagRule::exactly_true)).value_or(false))
        return 0u;

    uint32_t moved = 0;
    for (const char* key : kMigratedKeys) {
        auto value = TRY(store::read_setting_text(db, key));
        if (!value || value->empty()) continue;
        // The store is written before the row is blanked: a stop in between leaves the value in
        // both places, never in neither.
        TRY(app.secrets().set_secret(key, *value));
        TRY(store::blank_setting(db, key));
        ++moved;
    }
    TRY(store::write_setting(db, kMigrationMarkerKey, "true"));
    std::fprintf(stderr, "[secrets] Migrated %u secrets to stronghold\n", moved);
    return moved;
}

Status ensure_extension_secret(sqlite3* db, AppHandle& app) {
    auto stored = TRY(app.secrets().get_secret("extension_secret"));
    if (stored) return {};

    auto row = TRY(store::read_setting_text(db, "extension_secret"));
    if (row && !row->empty()) {
        TRY(app.secrets().set_secret("extension_secret", *row));
        return store::blank_setting(db, "extension_secret");
    }

    TRY(app.secrets().set_secret("extension_secret", new_extension_secret()));
    std::fprintf(stderr, "[secrets] Generated new extension_secret in stronghold\n");
    return {};
}

}  // namespace brimel::secrets
