#include "commands/rules.hpp"

#include <functional>
#include <string>

#include "commands/encoding.hpp"
#include "store/connection.hpp"
#include "rules/rule_pattern.hpp"
#include "store/rule_store.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

namespace {

// A failed earlier holder leaves the table untouched by these commands: they answer what the
// settings commands answer then.
Result<DbGuard> lock_db(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return fail(kDbLockPoisonedText);
    return std::move(*db);
}

Result<std::string> run_locked(AppHandle& app, const std::function<Status(sqlite3*)>& statement) {
    auto db = TRY(lock_db(app));
    TRY(statement(db->get()));
    return encode_null();
}

}  // namespace

Result<std::string> get_rules(AppHandle& app, const CommandArgs&) {
    auto db = TRY(lock_db(app));
    return encode_rule_list(TRY(list_rules(db->get())));
}

Result<std::string> create_rule(AppHandle& app, const CommandArgs& args) {
    Rule rule;
    rule.name = args.text("name");
    rule.pattern = args.text("pattern");
    rule.action_type = args.text("actionType");
    rule.action_value = args.text("actionValue");
    rule.is_active = true;
    if (auto compiled = compile_rule_pattern(rule.pattern); !compiled)
        return fail(kInvalidRegexPrefix + compiled.error());
    rule.id = new_uuid_v4();
    {
        auto db = TRY(lock_db(app));
        TRY(insert_rule(db->get(), rule));
    }
    return encode_rule(rule);
}

Result<std::string> delete_rule(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, [&](sqlite3* db) { return remove_rule(db, args.text("id")); });
}

Result<std::string> toggle_rule(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, [&](sqlite3* db) { return set_rule_active(db, args.text("id"), args.boolean("active")); });
}

}  // namespace brimel::commands
