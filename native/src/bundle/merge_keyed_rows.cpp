// Projects, rules and webhooks: rows under a text id of the payload's, kept as they are by `skip`
// and updated in place by `replace` and `newer` (only clips compare times). Rules and webhooks
// arrive switched off whatever the bundle says, since a bundle from anywhere could otherwise send
// the next copies to its own address; an updated row keeps the switch its user set unless the
// update changes what it does, which would send the copies elsewhere under the user's old consent:
// then it is switched off as a new one is, and counted.
#include "bundle/merge_kinds.hpp"
#include "store/project_store.hpp"
#include "store/rule_store.hpp"
#include "store/webhook_store.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

namespace {

// A stored row with the element's id is updated in place, never deleted and inserted again.
store::OnExisting on_existing(MergeStrategy strategy) {
    return strategy == MergeStrategy::Skip ? store::OnExisting::keep : store::OnExisting::replace;
}

store::OnExisting on_existing_switched(MergeStrategy strategy) {
    return strategy == MergeStrategy::Skip ? store::OnExisting::keep : store::OnExisting::replace_but_switch;
}

constexpr int64_t kSwitchedOff = 0;

// Elements without an id are passed over; answers the rows written.
template <class Row>
Result<uint64_t> merge_rows(store::KeyedWriter<Row>& writer, const PayloadList& elements,
                            Row (*imported)(const ElementFields&, std::string id)) {
    uint64_t written = 0;
    for (const auto& element : elements) {
        const ElementFields fields(element);
        auto id = fields.row_id();
        if (!id) continue;
        if (TRY(writer.insert(imported(fields, std::move(*id))))) ++written;
    }
    return written;
}

store::Project imported_project(const ElementFields& fields, std::string id) {
    const int64_t created_at = fields.integer("created_at").value_or(0);
    return {std::move(id), fields.text("name").value_or("Imported"), fields.text("color").value_or("#2955ff"),
            created_at, fields.integer("updated_at").value_or(created_at)};
}

store::RuleRow imported_rule(const ElementFields& fields, std::string id) {
    return {std::move(id),
            fields.text("name").value_or("Rule"),
            fields.text("pattern").value_or(".*"),
            fields.text("action_type").value_or("project"),
            fields.text("action_value").value_or(""),
            kSwitchedOff};
}

store::WebhookRow imported_webhook(const ElementFields& fields, std::string id) {
    return {std::move(id),
            fields.text("name").value_or("Webhook"),
            fields.text("url").value_or(""),
            fields.text("project_id"),
            fields.text("content_types").value_or("[]"),
            kSwitchedOff,
            fields.integer("created_at").value_or(now_ms())};
}

}  // namespace

Status merge_projects(sqlite3* db, const PayloadList& projects, MergeStrategy strategy, MergeCounts& counts) {
    auto writer = TRY(store::prepare_project_writer(db, on_existing(strategy)));
    counts.projects_imported += TRY(merge_rows(writer, projects, imported_project));
    return {};
}

Status merge_rules(sqlite3* db, const PayloadList& rules, MergeStrategy strategy, MergeCounts& counts) {
    auto writer = TRY(store::prepare_rule_writer(db, on_existing_switched(strategy)));
    counts.rules_imported += TRY(merge_rows(writer, rules, imported_rule));
    counts.rules_disabled += writer.switched_off();
    return {};
}

Status merge_webhooks(sqlite3* db, const PayloadList& webhooks, MergeStrategy strategy, MergeCounts& counts) {
    auto writer = TRY(store::prepare_webhook_writer(db, on_existing_switched(strategy)));
    counts.webhooks_imported += TRY(merge_rows(writer, webhooks, imported_webhook));
    counts.webhooks_disabled += writer.switched_off();
    return {};
}

}  // namespace brimel::bundle
