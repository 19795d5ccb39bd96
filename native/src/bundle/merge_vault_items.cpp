#include "bundle/merge_kinds.hpp"
#include "store/vault_item_store.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

namespace {

// Every snippet gets a row id of this database; the payload's id is the other one's.
store::VaultItem read_vault_item(const ElementFields& fields) {
    store::VaultItem item;
    item.created_at = fields.integer("created_at").value_or(now_ms());
    item.title = fields.text("title").value_or("Snippet");
    item.content = fields.text("content").value_or("");
    item.folder = fields.text("folder").value_or("General");
    item.shortcut = fields.text("shortcut");
    item.type = fields.text("type").value_or("text");
    item.updated_at = fields.integer("updated_at").value_or(item.created_at);
    return item;
}

}  // namespace

Status merge_vault_items(sqlite3* db, const PayloadList& items, MergeCounts& counts) {
    auto writer = TRY(store::VaultItemWriter::prepare(db));
    for (const auto& element : items) {
        const auto inserted = writer.insert(read_vault_item(ElementFields(element)));
        if (inserted) {
            if (*inserted) ++counts.vault_items_imported;
            continue;
        }
        // The row id is always new, so the only unique key an insert can repeat is the shortcut:
        // the snippet the user already has keeps it.
        if (sqlite3_extended_errcode(db) != SQLITE_CONSTRAINT_UNIQUE) return fail(inserted.error());
        ++counts.vault_items_skipped;
    }
    return {};
}

}  // namespace brimel::bundle
