// The vault_items table (snippets): every statement that writes an item, its row reader, and the
// lists and lookups others share. Plain statements on the caller's connection; the caller holds the
// DbState lock for the whole call. The record itself (VaultItem) is the row: every column.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// Reads the columns id, title, content, folder, shortcut, type, created_at, updated_at in this
// order; a column of another storage class, or a text that is not valid UTF-8, is an error.
Result<VaultItem> vault_item_from_row(const Statement& row);

// One prepared insert for many rows (imports write thousands).
class VaultItemWriter {
public:
    static Result<VaultItemWriter> prepare(sqlite3* db);

    // Every column but the id, which the database hands out; a shortcut already held fails with
    // SQLite's constraint error. Whether a row was written (a trigger may drop it).
    Result<bool> insert(const VaultItem& item);
    // Whether a stored item holds this shortcut; false when that cannot be read, so that the insert
    // decides.
    bool shortcut_taken(const std::string& shortcut);
    // The stored item, the oldest first, equal to `item` in title, folder, content and type: the
    // same snippet under another row id. Items this writer inserted count as stored.
    Result<std::optional<VaultItem>> find_equal(const VaultItem& item);

private:
    using TitleKey = std::pair<std::string, std::string>;  // folder, title

    VaultItemWriter(sqlite3* db, Statement insert) : db_(db), insert_(std::move(insert)) {}
    sqlite3* db_;
    Statement insert_;
    std::optional<Statement> lookup_;
    std::optional<Statement> equal_;
    // The row ids under each folder and title, read once: a search on all four columns would scan
    // the whole folder for every item an import brings.
    std::optional<std::map<TitleKey, std::vector<int64_t>>> titles_;
};

// A single new item; answers the row id the database gave it.
Result<int64_t> insert_vault_item(sqlite3* db, const VaultItem& item);

// With a folder, its items, the most recently updated first; without, every item by folder (in
// byte order), then the same; rows that do not read are left out. Answered as the JSON array of
// the records (encode_vault_item_list's text), written straight from the rows: a folder may hold
// tens of thousands of items.
Result<std::string> vault_items_json(sqlite3* db, const std::optional<std::string>& folder);
// The folders some item is in, in byte order.
Result<std::vector<std::string>> list_vault_folders(sqlite3* db);
// The item whose stored shortcut is `shortcut`; none when there is none or it cannot be read.
std::optional<VaultItem> find_vault_item_by_shortcut(sqlite3* db, const std::string& shortcut);

// Every column but id and created_at takes the item's value. An id that names no item changes
// nothing and is no error; neither is it for the removal.
Status edit_vault_item(sqlite3* db, const VaultItem& item);
Status remove_vault_item(sqlite3* db, int64_t id);

}  // namespace brimel::store
