#include "commands/snippets.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/encoding.hpp"
#include "core/state.hpp"
#include "shortcut/shortcut_text.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace brimel::commands {

namespace {

constexpr const char* kItemColumns =
    "SELECT id, title, content, folder, shortcut, type, created_at, updated_at\n";

// SQLite hands back whatever bytes were stored; the JSON answer needs valid UTF-8.
Result<std::string> utf8_text(const Statement& row, int col) {
    auto text = TRY(row.text(col));
    if (!is_valid_utf8(text)) return fail("Invalid UTF-8 text in column " + std::to_string(col));
    return text;
}

Result<std::optional<std::string>> opt_utf8_text(const Statement& row, int col) {
    auto text = TRY(row.opt_text(col));
    if (text && !is_valid_utf8(*text)) return fail("Invalid UTF-8 text in column " + std::to_string(col));
    return text;
}

// The page is told which lock failed, in the settings commands' words.
Result<DbGuard> lock_db(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return fail(kDbLockPoisonedText);
    return std::move(*db);
}

SqlValue optional_value(const std::optional<std::string>& text) {
    return text ? SqlValue(*text) : SqlValue(nullptr);
}

}  // namespace

Result<VaultItem> vault_item_from_row(const Statement& row) {
    VaultItem item;
    item.id = TRY(row.int64(0));
    item.title = TRY(utf8_text(row, 1));
    item.content = TRY(utf8_text(row, 2));
    item.folder = TRY(utf8_text(row, 3));
    item.shortcut = TRY(opt_utf8_text(row, 4));
    item.type = TRY(utf8_text(row, 5));
    item.created_at = TRY(row.int64(6));
    item.updated_at = TRY(row.int64(7));
    return item;
}

Result<std::string> get_vault_items(AppHandle& app, const CommandArgs& args) {
    const auto folder = args.opt_text("folder");
    std::vector<VaultItem> items;
    {
        auto db = TRY(lock_db(app));
        if (folder) {
            items = TRY(query_list<VaultItem>(
                db->get(), std::string(kItemColumns) + "FROM vault_items WHERE folder = ?1 ORDER BY updated_at DESC",
                {*folder}, vault_item_from_row));
        } else {
            items = TRY(query_list<VaultItem>(
                db->get(), std::string(kItemColumns) + "FROM vault_items ORDER BY folder ASC, updated_at DESC", {},
                vault_item_from_row));
        }
    }
    return encode_vault_item_list(items);
}

// "General" is always offered; it keeps its sorted place when some item uses it.
Result<std::string> get_vault_folders(AppHandle& app, const CommandArgs&) {
    std::vector<std::string> folders;
    {
        auto db = TRY(lock_db(app));
        folders = TRY(query_list<std::string>(db->get(), "SELECT DISTINCT folder FROM vault_items ORDER BY folder ASC",
                                              {}, [](const Statement& row) { return utf8_text(row, 0); }));
    }
    if (std::find(folders.begin(), folders.end(), kDefaultFolder) == folders.end())
        folders.insert(folders.begin(), kDefaultFolder);
    return encode_text_list(folders);
}

Result<std::string> create_vault_item(AppHandle& app, const CommandArgs& args) {
    VaultItem item;
    item.created_at = item.updated_at = now_ms();
    item.shortcut = normalize_shortcut(args.opt_text("shortcut"));
    item.title = args.text("title");
    item.content = args.text("content");
    item.folder = args.text("folder");
    item.type = args.text("itemType");
    {
        auto db = TRY(lock_db(app));
        TRY(execute(db->get(),
                           "INSERT INTO vault_items (title, content, folder, shortcut, type, created_at, updated_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
                           {item.title, item.content, item.folder, optional_value(item.shortcut), item.type,
                            item.created_at}));
        // Under the same hold as the insert, so the id is this row's.
        item.id = sqlite3_last_insert_rowid(db->get());
    }
    return encode_vault_item(item);
}

Result<std::string> update_vault_item(AppHandle& app, const CommandArgs& args) {
    const int64_t now = now_ms();
    const auto shortcut = normalize_shortcut(args.opt_text("shortcut"));
    auto db = TRY(lock_db(app));
    TRY(execute(db->get(),
                       "UPDATE vault_items SET title=?1, content=?2, folder=?3, shortcut=?4, type=?5, updated_at=?6\n"
                       "WHERE id=?7",
                       {args.text("title"), args.text("content"), args.text("folder"), optional_value(shortcut),
                        args.text("itemType"), now, args.integer("id")}));
    return encode_null();
}

Result<std::string> delete_vault_item(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(lock_db(app));
    TRY(execute(db->get(), "DELETE FROM vault_items WHERE id = ?1", {args.integer("id")}));
    return encode_null();
}

// Every failure of the query reads as "no such snippet": the caller only wants a match.
Result<std::string> get_vault_item_by_shortcut(AppHandle& app, const CommandArgs& args) {
    const std::string key = shortcut_lookup_key(args.text("shortcut"));
    std::optional<VaultItem> found;
    {
        auto db = TRY(lock_db(app));
        auto rows = query_list<VaultItem>(db->get(), std::string(kItemColumns) + "FROM vault_items WHERE shortcut = ?1",
                                          {key}, vault_item_from_row);
        if (rows && !rows->empty()) found = std::move(rows->front());
    }
    return encode_optional_vault_item(found);
}

Result<std::string> notify_snippet_pasted(AppHandle& app, const CommandArgs& args) {
    TRY(app.notify(kNoticeTitle, std::string(kPastedNoticePrefix) + args.text("title")));
    return encode_null();
}

}  // namespace brimel::commands
