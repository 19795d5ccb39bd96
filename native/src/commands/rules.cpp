#include "commands/rules.hpp"

#include <string>
#include <vector>

#include "commands/encoding.hpp"
#include "core/state.hpp"
#include "store/records.hpp"
#include "rules/rule_pattern.hpp"
#include "store/sqlite.hpp"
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

Result<std::string> execute_locked(AppHandle& app, std::string_view sql, const std::vector<SqlValue>& params) {
    auto db = TRY(lock_db(app));
    TRY(execute(db->get(), sql, params));
    return encode_null();
}

}  // namespace

Result<std::string> get_rules(AppHandle& app, const CommandArgs&) {
    static const std::string kSql = std::string("SELECT ") + kRuleColumns + " FROM rules ORDER BY rowid ASC";
    auto db = TRY(lock_db(app));
    auto rules = TRY(query_list<Rule>(db->get(), kSql, {}, rule_from_row));
    return encode_rule_list(rules);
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
        TRY(execute(db->get(),
                           "INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, 1)",
                           {rule.id, rule.name, rule.pattern, rule.action_type, rule.action_value}));
    }
    return encode_rule(rule);
}

Result<std::string> delete_rule(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "DELETE FROM rules WHERE id = ?1", {args.text("id")});
}

Result<std::string> toggle_rule(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "UPDATE rules SET is_active = ?1 WHERE id = ?2",
                          {int64_t{args.boolean("active") ? 1 : 0}, args.text("id")});
}

}  // namespace brimel::commands
