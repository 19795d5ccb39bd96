// Snippets have no id that two databases share: one equal in title, folder, content and type to a
// stored one is that snippet again. `skip` keeps the stored one; `replace` gives it the bundle's
// shortcut and update time, `newer` only when the bundle's was updated later. A snippet that matches
// none is inserted with a row id of this database.
#include "bundle/merge_kinds.hpp"
#include "store/vault_item_store.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

namespace {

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

bool takes_bundled(MergeStrategy strategy, const store::VaultItem& stored, const store::VaultItem& bundled) {
    if (stored.shortcut == bundled.shortcut && stored.updated_at == bundled.updated_at) return false;
    switch (strategy) {
        case MergeStrategy::Skip: return false;
        case MergeStrategy::Replace: return true;
        case MergeStrategy::Newer: return bundled.updated_at > stored.updated_at;
    }
    return false;
}

// The row id is always new, so the only unique key a write can repeat is the shortcut: the snippet
// the user already has keeps it.
bool shortcut_was_taken(sqlite3* db) { return sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_UNIQUE; }

}  // namespace

Status merge_vault_items(sqlite3* db, const PayloadList& items, MergeStrategy strategy, MergeCounts& counts) {
    auto writer = TRY(store::VaultItemWriter::prepare(db));
    for (const auto& element : items) {
        auto item = read_vault_item(ElementFields(element));
        if (auto stored = TRY(writer.find_equal(item))) {
            if (!takes_bundled(strategy, *stored, item)) {
                ++counts.vault_items_skipped;
                continue;
            }
            item.id = stored->id;
            if (auto updated = store::edit_vault_item(db, item); !updated) {
                if (!shortcut_was_taken(db)) return fail(updated.error());
                ++counts.vault_items_skipped;
            } else {
                ++counts.vault_items_updated;
            }
            continue;
        }
        const auto inserted = writer.insert(item);
        if (inserted) {
            if (*inserted) ++counts.vault_items_imported;
            continue;
        }
        if (!shortcut_was_taken(db)) return fail(inserted.error());
        ++counts.vault_items_skipped;
    }
    return {};
}

}  // namespace brimel::bundle
