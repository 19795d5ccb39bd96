/*
 * Turns the arguments of the rule commands into single statements on the rule table, run under the
 * database lock. Listing and creating take the lock themselves because they answer with data,
 * while deleting and toggling hand their statement to run_locked. Creation checks the pattern and
 * makes the id before it locks, so the hold covers the insert alone.
 */
#include "commands/rules.hpp"

#include <functional>
#include <string>

#include "commands/encoding.hpp"
#include "commands/locked_statement.hpp"
#include "rules/rule_pattern.hpp"
#include "store/connection.hpp"
#include "store/rule_store.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

// After a failed earlier holder these commands leave the table untouched and answer what the
// settings commands answer then.

Result<std::string> get_rules(AppHandle& app, const CommandArgs&) {
    auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
    return encode_rule_list(TRY(store::list_rules(db->get())));
}

Result<std::string> create_rule(AppHandle& app, const CommandArgs& args) {
    store::Rule rule;
    rule.name = args.text("name");
    rule.pattern = args.text("pattern");
    rule.action_type = args.text("actionType");
    rule.action_value = args.text("actionValue");
    rule.is_active = true;
    // The compiled form is dropped here; the call serves to refuse a bad pattern before a lock is
    // taken or a row written.
    if (auto compiled = rules::compile_rule_pattern(rule.pattern); !compiled)
        return fail(kInvalidRegexPrefix + compiled.error());
    rule.id = new_uuid_v4();
    {
        auto db = TRY(lock_db(app, store::kDbLockPoisonedText));
        TRY(store::insert_rule(db->get(), rule));
    }
    // Encoded from the local rule once the braces have released the lock, not read back from the
    // table.
    return encode_rule(rule);
}

Result<std::string> delete_rule(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, store::kDbLockPoisonedText,
                      [&](sqlite3* db) { return store::remove_rule(db, args.text("id")); });
}

Result<std::string> toggle_rule(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, store::kDbLockPoisonedText, [&](sqlite3* db) {
        return store::set_rule_active(db, args.text("id"), args.boolean("active"));
    });
}

}  // namespace brimel::commands
