// Start-up moves of the sensitive settings: the one-time migration of their values out of the
// settings table into the secrets store, and the bootstrap of the browser extension's shared secret.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "handle/app_handle.hpp"
#include "util/result.hpp"

namespace brimel::secrets {

inline constexpr const char* kMigrationMarkerKey = "secrets_migrated_stronghold";

// Moves each non-empty sensitive setting into the store and blanks its row, then marks the move
// as done; answers how many values moved (0 when the marker already says done). The caller
// holds the database lock.
Result<uint32_t> migrate_secrets(sqlite3* db, AppHandle& app);

// Makes sure the store holds extension_secret: keeps a stored one, moves one left in the
// settings table, or stores a new random one. The caller holds the database lock.
Status ensure_extension_secret(sqlite3* db, AppHandle& app);

}  // namespace brimel::secrets
