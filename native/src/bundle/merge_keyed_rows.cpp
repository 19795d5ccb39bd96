// Projects, rules and webhooks: rows under a text id of the payload's, kept as they are by `skip`
// and updated in place by `replace` and `newer` (only clips compare times).
#include <functional>

#include "bundle/element_fields.hpp"
#include "bundle/merge_kinds.hpp"
#include "util/clock.hpp"

namespace brimel::bundle {

namespace {

struct KeyedTable {
    const char* keep_existing_sql;
    const char* update_existing_sql;
};

// Updated in place, never deleted and inserted again: a delete would detach the project's clips
// and the webhook's deliveries (ON DELETE SET NULL).
constexpr KeyedTable kProjects = {
    "INSERT OR IGNORE INTO projects (id,name,color,created_at,updated_at) VALUES (?1,?2,?3,?4,?5)",
    "INSERT INTO projects (id,name,color,created_at,updated_at) VALUES (?1,?2,?3,?4,?5) ON CONFLICT(id) DO UPDATE "
    "SET name=excluded.name, color=excluded.color, created_at=excluded.created_at, updated_at=excluded.updated_at",
};

constexpr KeyedTable kRules = {
    "INSERT OR IGNORE INTO rules (id,name,pattern,action_type,action_value,is_active) VALUES (?1,?2,?3,?4,?5,?6)",
    "INSERT INTO rules (id,name,pattern,action_type,action_value,is_active) VALUES (?1,?2,?3,?4,?5,?6) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, pattern=excluded.pattern, action_type=excluded.action_type, "
    "action_value=excluded.action_value, is_active=excluded.is_active",
};

constexpr KeyedTable kWebhooks = {
    "INSERT OR IGNORE INTO webhooks (id,name,url,project_id,content_types,is_active,created_at) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7)",
    "INSERT INTO webhooks (id,name,url,project_id,content_types,is_active,created_at) VALUES (?1,?2,?3,?4,?5,?6,?7) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, url=excluded.url, project_id=excluded.project_id, "
    "content_types=excluded.content_types, is_active=excluded.is_active, created_at=excluded.created_at",
};

// The row's values, ?1 being the id.
using RowValues = std::function<std::vector<SqlValue>(const ElementFields&, std::string id)>;

// Elements without an id are passed over; answers the rows written.
Result<uint64_t> merge_keyed(sqlite3* db, const PayloadList& elements, MergeStrategy strategy,
                             const KeyedTable& table, const RowValues& row_values) {
    auto write = TRY(Statement::prepare(
        db, strategy == MergeStrategy::Skip ? table.keep_existing_sql : table.update_existing_sql));
    uint64_t written = 0;
    for (const auto& element : elements) {
        const ElementFields fields(element);
        auto id = fields.row_id();
        if (!id) continue;
        TRY(run_again(write, row_values(fields, std::move(*id))));
        if (write.changes() > 0) ++written;
    }
    return written;
}

std::vector<SqlValue> project_values(const ElementFields& fields, std::string id) {
    const int64_t created_at = fields.integer("created_at").value_or(0);
    return {std::move(id), fields.text("name").value_or("Imported"), fields.text("color").value_or("#2955ff"),
            created_at, fields.integer("updated_at").value_or(created_at)};
}

std::vector<SqlValue> rule_values(const ElementFields& fields, std::string id) {
    return {std::move(id),
            fields.text("name").value_or("Rule"),
            fields.text("pattern").value_or(".*"),
            fields.text("action_type").value_or("project"),
            fields.text("action_value").value_or(""),
            low_32_bits(fields.integer("is_active").value_or(1))};
}

std::vector<SqlValue> webhook_values(const ElementFields& fields, std::string id) {
    return {std::move(id),
            fields.text("name").value_or("Webhook"),
            fields.text("url").value_or(""),
            value_or_null(fields.text("project_id")),
            fields.text("content_types").value_or("[]"),
            low_32_bits(fields.integer("is_active").value_or(1)),
            fields.integer("created_at").value_or(now_ms())};
}

}  // namespace

Status merge_projects(sqlite3* db, const PayloadList& projects, MergeStrategy strategy, MergeCounts& counts) {
    counts.projects_imported += TRY(merge_keyed(db, projects, strategy, kProjects, project_values));
    return {};
}

Status merge_rules(sqlite3* db, const PayloadList& rules, MergeStrategy strategy, MergeCounts& counts) {
    counts.rules_imported += TRY(merge_keyed(db, rules, strategy, kRules, rule_values));
    return {};
}

Status merge_webhooks(sqlite3* db, const PayloadList& webhooks, MergeStrategy strategy, MergeCounts& counts) {
    counts.webhooks_imported += TRY(merge_keyed(db, webhooks, strategy, kWebhooks, webhook_values));
    return {};
}

}  // namespace brimel::bundle
