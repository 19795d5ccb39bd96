#include "store/database.hpp"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "runtime/run_mode.hpp"
#include "store/database_header.hpp"
#include "store/match_scores.hpp"
#include "store/project_store.hpp"
#include "store/search.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "store/wiping_tokenizer.hpp"
#include "util/clock.hpp"
#include "util/file_io.hpp"
#include "util/heap.hpp"
#include "util/uuid.hpp"

namespace brimel::store {

namespace {

constexpr const char* kDatabaseFileName = "brimel.db";
constexpr const char* kTestFolderName = "brimel-e2e";

// READWRITE | CREATE | URI | NOMUTEX: DbState serialises every use of the connection.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;
// SQLite's default page size. A huge page holds nearly its default cache of 2,000 KiB for a
// connection with the slots' headers; the last few pages come from the heap.
constexpr size_t kPageBytes = 4096;

// secure_delete: values moved out of the settings table (into the secrets store) and deleted
// secret clips must not linger in free pages of the file. recursive_triggers: a row that INSERT OR REPLACE removes then runs
// the clips delete trigger, so its old full-text row goes with it.
constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON; PRAGMA recursive_triggers=ON;";

constexpr const char* kCoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL DEFAULT '#6366f1',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS clips (
    id TEXT PRIMARY KEY,
    content TEXT NOT NULL,
    content_type TEXT NOT NULL,
    project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
    source_app TEXT,
    source_url TEXT,
    tags TEXT NOT NULL DEFAULT '[]',
    is_starred INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_clips_project ON clips(project_id);
CREATE INDEX IF NOT EXISTS idx_clips_created ON clips(created_at DESC);
CREATE TABLE IF NOT EXISTS credentials (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    username TEXT,
    encrypted_password BLOB NOT NULL,
    encrypted_url BLOB,
    project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// The columns that later versions added to clips; on a file that has them each fails with the
// duplicate-column error, which is expected.
constexpr const char* kClipColumnAdditions[] = {
    "ALTER TABLE clips ADD COLUMN expires_at INTEGER",
    "ALTER TABLE clips ADD COLUMN is_secret INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE clips ADD COLUMN summary TEXT",
};

// Secret clips are few: looking one up by its text reads only them. So are the clips that expire,
// and the expiry sweep, every minute, reads those alone, in the order they expire.
constexpr const char* kClipIndexes =
    "CREATE INDEX IF NOT EXISTS idx_clips_secret ON clips(is_secret) WHERE is_secret = 1;"
    "CREATE INDEX IF NOT EXISTS idx_clips_expires ON clips(expires_at) WHERE expires_at IS NOT NULL;";

constexpr const char* kAutomationSchema = R"sql(
CREATE TABLE IF NOT EXISTS webhooks (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    url TEXT NOT NULL,
    project_id TEXT,
    content_types TEXT DEFAULT '[]',
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS rules (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    pattern TEXT NOT NULL,
    action_type TEXT NOT NULL,
    action_value TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1
);
)sql";

constexpr const char* kSyncLogSchema = R"sql(
CREATE TABLE IF NOT EXISTS sync_log (
    clip_id TEXT PRIMARY KEY,
    synced_at INTEGER NOT NULL,
    remote_id TEXT
);
)sql";

constexpr const char* kVaultSchema = R"sql(
CREATE TABLE IF NOT EXISTS vault_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    folder TEXT NOT NULL DEFAULT 'General',
    shortcut TEXT,
    type TEXT NOT NULL DEFAULT 'text',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
DROP INDEX IF EXISTS idx_vault_folder;
CREATE INDEX IF NOT EXISTS idx_vault_folder_updated ON vault_items(folder, updated_at DESC);
CREATE UNIQUE INDEX IF NOT EXISTS idx_vault_shortcut ON vault_items(shortcut) WHERE shortcut IS NOT NULL;
)sql";

// A payload holds its clip's text, so a clip's deliveries go with it, in the deletion's own
// statement: a pending one is never posted, and a secret's scrub finds no copy left in the
// journal. The index keeps the trigger to one lookup per deleted clip.
constexpr const char* kWebhookDeliveriesSchema = R"sql(
CREATE TABLE IF NOT EXISTS webhook_deliveries (
    id TEXT PRIMARY KEY,
    webhook_id TEXT REFERENCES webhooks(id) ON DELETE SET NULL,
    clip_id TEXT,
    url TEXT NOT NULL,
    payload TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    attempt INTEGER NOT NULL DEFAULT 0,
    max_attempts INTEGER NOT NULL DEFAULT 5,
    status_code INTEGER,
    error_message TEXT,
    next_retry_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_webhook_deliveries_retry ON webhook_deliveries(status, next_retry_at);
CREATE INDEX IF NOT EXISTS idx_webhook_deliveries_webhook ON webhook_deliveries(webhook_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_webhook_deliveries_clip ON webhook_deliveries(clip_id);
CREATE TRIGGER IF NOT EXISTS clips_deliveries_ad AFTER DELETE ON clips BEGIN
    DELETE FROM webhook_deliveries WHERE clip_id = old.id;
END;
)sql";

Result<Connection> open_connection(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (name.find('\0') != std::string::npos) return fail("database file name holds a NUL character");
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, kOpenFlags, nullptr);
    // Even a failed open may hand back a handle that must be closed; Connection owns it from here.
    Connection conn(raw);
    if (rc != SQLITE_OK) {
        return fail(raw ? sqlite_error_text(raw) : std::string(sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    TRY(register_wiping_tokenizer(raw));
    return conn;
}

Status ensure_default_project(sqlite3* db) {
    if (TRY(count_projects(db)) != 0) return {};
    const int64_t now = now_ms();
    return insert_project(db, Project{std::string(kInboxProjectId), "Inbox", "#6366f1", now, now});
}

Status insert_default_settings(sqlite3* db) {
    for (const auto& setting : kDefaultSettings) {
        TRY(write_setting_if_absent(db, setting.key, setting.value));
    }
    return {};
}

Status ensure_sync_device_id(sqlite3* db) {
    auto present = sync_device_id_present(db);
    if (present && *present) return {};
    return write_setting(db, "sync_device_id", new_uuid_v4());
}

}  // namespace

std::filesystem::path test_database_path(const platform::KnownFolders& folders) {
    std::filesystem::path dir = folders.temp / kTestFolderName;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir / kDatabaseFileName;
}

std::filesystem::path database_path(const platform::KnownFolders& folders) {
    if (is_test_mode()) return test_database_path(folders);
    return folders.app_data() / kDatabaseFileName;
}

Status migrate_webhook_deliveries(sqlite3* db) { return exec_batch(db, kWebhookDeliveriesSchema); }

void preallocate_page_cache() {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return;
    const size_t slot = (kPageBytes + static_cast<size_t>(header) + 7) / 8 * 8;
    const size_t slots = kHugePageBytes / slot;
    void* pool = map_huge_pages(kHugePageBytes);
    if (!pool) return;
    (void)::madvise(pool, kHugePageBytes, MADV_POPULATE_WRITE);
    // The pool serves the process for its whole life.
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool, static_cast<int>(slot), static_cast<int>(slots)) != SQLITE_OK)
        unmap_huge_pages(pool, kHugePageBytes);
}

Result<Connection> init_database_at(const std::filesystem::path& path) {
    // Before anything is made or changed beside it: a damaged file stays as it was found.
    TRY(check_database_file(path));
    // The history is the user's alone: a private folder, and a file made 0600 before SQLite opens
    // it (its journal and shared-memory files take the database file's mode). A failure here is
    // said; the open reports whatever keeps the database from working.
    if (path.has_parent_path()) {
        if (auto folder = make_private_folder(path.parent_path()); !folder)
            std::fprintf(stderr, "[database] %s\n", folder.error().c_str());
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = path;
        file += suffix;
        std::error_code ignored;
        if (*suffix && !std::filesystem::exists(file, ignored)) continue;
        if (auto made = make_private_file(file); !made) std::fprintf(stderr, "[database] %s\n", made.error().c_str());
    }
    read_ahead_for_search(path);
    Connection conn = TRY(open_connection(path));
    sqlite3* db = conn.get();

    TRY(exec_batch(db, kPragmas));
    TRY(exec_batch(db, kCoreSchema));
    TRY(ensure_default_project(db));
    for (const char* sql : kClipColumnAdditions) (void)exec_batch(db, sql);
    TRY(exec_batch(db, kClipIndexes));
    TRY(exec_batch(db, kAutomationSchema));
    TRY(exec_batch(db, kSyncLogSchema));
    TRY(exec_batch(db, kVaultSchema));
    TRY(insert_default_settings(db));
    TRY(ensure_sync_device_id(db));

    if (auto fts = migrate_fts(db); !fts) {
        std::fprintf(stderr, "[search] FTS5 migration failed: %s\n", fts.error().c_str());
    }
    if (auto scores = register_match_scores(db); !scores) {
        std::fprintf(stderr, "[search] the ranking function is missing: %s\n", scores.error().c_str());
    }
    if (auto deliveries = migrate_webhook_deliveries(db); !deliveries) {
        std::fprintf(stderr, "[outbound] webhook_deliveries migration failed: %s\n", deliveries.error().c_str());
    }
    return conn;
}

Result<bool> sync_device_id_present(sqlite3* db) {
    auto present = TRY(read_setting_flag(db, "sync_device_id", FlagRule::not_empty));
    if (!present) return fail(kNoRowsText);
    return *present;
}

}  // namespace brimel::store
