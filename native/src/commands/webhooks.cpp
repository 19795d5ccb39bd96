/*
 * Answers the page's webhook commands: each reads its arguments, makes one store or delivery call
 * on the locked database and returns the outcome as encoded text. TRY passes a failed lock or
 * statement straight back to the caller, so nothing is encoded after an error. Creating a webhook
 * and retrying a delivery close the lock's scope before they go on, while the list and count
 * commands keep it until they return.
 */
#include "commands/webhooks.hpp"

#include <string>
#include <vector>

#include "commands/encoding.hpp"
#include "commands/locked_statement.hpp"
#include "outbound/delivery.hpp"
#include "outbound/delivery_store.hpp"
#include "store/webhook_store.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

namespace {

constexpr int64_t kDefaultDeliveryListLimit = 50;

}  // namespace

Result<std::string> get_webhooks(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    return encode_webhook_list(TRY(store::list_webhooks(db->get())));
}

Result<std::string> create_webhook(AppHandle& app, const CommandArgs& args) {
    store::Webhook w;
    // The id, the active flag and the creation time are set here and not taken from the page. The
    // same struct is inserted and then encoded, so the page gets them without a second read.
    w.id = new_uuid_v4();
    w.name = args.text("name");
    w.url = args.text("url");
    w.project_id = args.opt_text("projectId");
    w.content_types = args.text_list("contentTypes");
    w.is_active = true;
    w.created_at = now_ms();
    {
        auto db = TRY(app.db().lock());
        TRY(store::insert_webhook(db->get(), w));
    }
    return encode_webhook(w);
}

Result<std::string> delete_webhook(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, kPoisonedLockText, [&](sqlite3* db) { return store::remove_webhook(db, args.text("id")); });
}

Result<std::string> toggle_webhook(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, kPoisonedLockText, [&](sqlite3* db) {
        return store::set_webhook_active(db, args.text("id"), args.boolean("active"));
    });
}

Result<std::string> get_webhook_deliveries(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    // A limit of 10 is passed on as 10; a request without one lists at most 50.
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
    // False means that nothing was reset, so no attempt starts and the page is answered false.
    if (reset) outbound::webhook_delivery_task(app, id);
    return encode_bool(reset);
}

Result<std::string> delete_webhook_delivery(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    return encode_bool(TRY(outbound::delete_delivery(db->get(), args.text("id"))));
}

}  // namespace brimel::commands
