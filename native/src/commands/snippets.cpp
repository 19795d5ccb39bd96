#include "commands/snippets.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/encoding.hpp"
#include "commands/locked_statement.hpp"
#include "shortcut/shortcut_text.hpp"
#include "store/connection.hpp"
#include "store/vault_item_store.hpp"
#include "util/clock.hpp"

namespace brimel::commands {

// The page is told which lock failed, in the settings commands' words.

Result<std::string> get_vault_items(AppHandle& app, const CommandArgs& args) {
    const auto folder = args.opt_text("folder");
    auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
    return store::vault_items_json(db->get(), folder);
}

// The page keeps the lists it read while this answer stays the same.
Result<std::string> get_vault_revision(AppHandle& app, const CommandArgs&) {
    auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
    return encode_text(TRY(store::change_revision(db->get())));
}

// "General" is always offered; it keeps its sorted place when some item uses it.
Result<std::string> get_vault_folders(AppHandle& app, const CommandArgs&) {
    std::vector<std::string> folders;
    {
        auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
        folders = TRY(store::list_vault_folders(db->get()));
    }
    if (std::find(folders.begin(), folders.end(), kDefaultFolder) == folders.end())
        folders.insert(folders.begin(), kDefaultFolder);
    return encode_text_list(folders);
}

Result<std::string> create_vault_item(AppHandle& app, const CommandArgs& args) {
    store::VaultItem item;
    item.created_at = item.updated_at = now_ms();
    item.shortcut = shortcut::normalize_shortcut(args.opt_text("shortcut"));
    item.title = args.text("title");
    item.content = args.text("content");
    item.folder = args.text("folder");
    item.type = args.text("itemType");
    {
        auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
        // Under the same hold as the insert, so the id is this row's.
        item.id = TRY(store::insert_vault_item(db->get(), item));
    }
    return encode_vault_item(item);
}

Result<std::string> update_vault_item(AppHandle& app, const CommandArgs& args) {
    store::VaultItem item;
    item.updated_at = now_ms();
    item.shortcut = shortcut::normalize_shortcut(args.opt_text("shortcut"));
    item.id = args.integer("id");
    item.title = args.text("title");
    item.content = args.text("content");
    item.folder = args.text("folder");
    item.type = args.text("itemType");
    auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
    TRY(store::edit_vault_item(db->get(), item));
    return encode_null();
}

Result<std::string> delete_vault_item(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
    TRY(store::remove_vault_item(db->get(), args.integer("id")));
    return encode_null();
}

// Every failure of the query reads as "no such snippet": the caller only wants a match.
Result<std::string> get_vault_item_by_shortcut(AppHandle& app, const CommandArgs& args) {
    const std::string key = shortcut::shortcut_lookup_key(args.text("shortcut"));
    std::optional<store::VaultItem> found;
    {
        auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
        found = store::find_vault_item_by_shortcut(db->get(), key);
    }
    return encode_optional_vault_item(found);
}

Result<std::string> notify_snippet_pasted(AppHandle& app, const CommandArgs& args) {
    TRY(app.notify(kNoticeTitle, std::string(kPastedNoticePrefix) + args.text("title")));
    return encode_null();
}

}  // namespace brimel::commands
