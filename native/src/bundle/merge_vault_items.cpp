#include "bundle/element_fields.hpp"
#include "bundle/merge_kinds.hpp"
#include "util/clock.hpp"

namespace brimel::bundle {

namespace {

// Every snippet gets a row id of this database; the payload's id is the other one's.
constexpr const char* kInsertSql =
    "INSERT INTO vault_items (title, content, folder, shortcut, type, created_at, updated_at) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7)";

std::vector<SqlValue> vault_item_values(const ElementFields& fields) {
    const int64_t created_at = fields.integer("created_at").value_or(now_ms());
    return {fields.text("title").value_or("Snippet"),
            fields.text("content").value_or(""),
            fields.text("folder").value_or("General"),
            value_or_null(fields.text("shortcut")),
            fields.text("type").value_or("text"),
            created_at,
            fields.integer("updated_at").value_or(created_at)};
}

}  // namespace

Status merge_vault_items(sqlite3* db, const PayloadList& items, MergeCounts& counts) {
    auto insert = TRY(Statement::prepare(db, kInsertSql));
    for (const auto& element : items) {
        const auto inserted = run_again(insert, vault_item_values(ElementFields(element)));
        if (inserted) {
            if (insert.changes() > 0) ++counts.vault_items_imported;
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
