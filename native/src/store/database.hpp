// The SQLite file: where it lies, how it is opened, the schema, the additive migrations and the
// default settings that every start applies.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "platform/known_folders.hpp"
#include "store/connection.hpp"
#include "util/result.hpp"

namespace brimel::store {

struct DefaultSetting {
    std::string_view key;
    std::string_view value;
};

// Inserted at every start when absent, in this order; a row that exists keeps its value.
inline constexpr std::array<DefaultSetting, 17> kDefaultSettings = {{
    {"ollama_url", "http://127.0.0.1:11434"},
    {"claude_api_key", ""},
    {"vault_timeout_minutes", "15"},
    {"polling_interval_ms", "500"},
    {"ai_provider", "ollama"},
    {"secret_detection", "true"},
    {"secret_ttl_minutes", "30"},
    {"notion_api_key", ""},
    {"discord_webhook_url", ""},
    {"auto_paste", "true"},
    {"rules_enabled", "true"},
    {"ai_summaries_enabled", "true"},
    {"history_limit", "500"},
    {"supabase_url", ""},
    {"supabase_anon_key", ""},
    {"sync_enabled", "false"},
    {"sync_device_id", ""},  // replaced by a new UUID at start
}};

std::filesystem::path test_database_path(const platform::KnownFolders& folders);
std::filesystem::path database_path(const platform::KnownFolders& folders);

// Gives SQLite's page cache the memory of one connection's cache in one go, on a huge page mapped
// at once: a page of memory taken on first use costs a fault, which on a virtual machine costs as
// much as reading the page, and made the first search after a start several times the next. For
// the program's start, before any other SQLite call (a later call is without effect).
void preallocate_page_cache();

// Opens (creating when absent) and migrates the database at `path`; a file that is not a
// database, or is cut short, is refused untouched (check_database_file).
Result<Connection> init_database_at(const std::filesystem::path& path);

// Whether sync_device_id holds a value other than the empty text; no row (kNoRowsText) and a NULL are
// errors.
Result<bool> sync_device_id_present(sqlite3* db);

// The outbound delivery queue's table, its indexes and the trigger that deletes a deleted clip's
// deliveries (IF NOT EXISTS); init_database runs it at every start and only logs its failure.
Status migrate_webhook_deliveries(sqlite3* db);

}  // namespace brimel::store
