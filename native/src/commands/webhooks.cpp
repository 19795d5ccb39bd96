#include "commands/webhooks.hpp"

#include <string>
#include <vector>

#include "commands/encoding.hpp"
#include "commands/locked_statement.hpp"
#include "outbound/delivery.hpp"
#include "outbound/delivery_store.hpp"
#include "outbound/webhook_filter.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

namespace {

constexpr int64_t kDefaultDeliveryListLimit = 50;

}  // namespace

Result<Webhook> webhook_from_row(const Statement& row) {
    Webhook w;
    w.id = TRY(row.text(0));
    w.name = TRY(row.text(1));
    w.url = TRY(row.text(2));
    w.project_id = TRY(row.opt_text(3));
    w.content_types = outbound::read_content_type_list(TRY(row.text(4))).value_or(std::vector<std::string>{});
    w.is_active = TRY(row.boolean(5));
    w.created_at = TRY(row.int64(6));
    return w;
}

Result<std::string> get_webhooks(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    auto webhooks = TRY(query_list<Webhook>(
        db->get(),
        "SELECT id, name, url, project_id, content_types, is_active, created_at FROM webhooks ORDER BY created_at ASC",
        {}, webhook_from_row));
    return encode_webhook_list(webhooks);
}

Result<std::string> create_webhook(AppHandle& app, const CommandArgs& args) {
    Webhook w;
    w.id = new_uuid_v4();
    w.name = args.text("name");
    w.url = args.text("url");
    w.project_id = args.opt_text("projectId");
    w.content_types = args.text_list("contentTypes");
    w.is_active = true;
    w.created_at = now_ms();
    {
        auto db = TRY(app.db().lock());
        TRY(execute(db->get(),
                    "INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
                    {w.id, w.name, w.url, w.project_id ? SqlValue(*w.project_id) : SqlValue(nullptr),
                     to_json_text(OrderedJson(w.content_types)), w.created_at}));
    }
    return encode_webhook(w);
}

Result<std::string> delete_webhook(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "DELETE FROM webhooks WHERE id = ?1", {args.text("id")});
}

Result<std::string> toggle_webhook(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "UPDATE webhooks SET is_active = ?1 WHERE id = ?2",
                          {int64_t{args.boolean("active") ? 1 : 0}, args.text("id")});
}

Result<std::string> get_webhook_deliveries(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    auto deliveries =
        TRY(outbound::list_deliveries(db->get(), args.opt_integer("limit").value_or(kDefaultDeliveryListLimit)));
    return encode_delivery_list(deliveries);
}

Result<std::string> get_webhook_delivery_stats(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    return encode_delivery_stats(TRY(outbound::count_deliveries_by_status(db->get())));
}

Result<std::string> retry_webhook_delivery(AppHandle& app, const CommandArgs& args) {
    const std::string& id = args.text("id");
    bool reset = false;
    {
        auto db = TRY(app.db().lock());
        reset = TRY(outbound::reset_delivery_for_retry(db->get(), id));
    }
    if (reset) outbound::webhook_delivery_task(app, id);
    return encode_bool(reset);
}

Result<std::string> delete_webhook_delivery(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    return encode_bool(TRY(outbound::delete_delivery(db->get(), args.text("id"))));
}

}  // namespace brimel::commands
