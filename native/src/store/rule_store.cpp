/*
 * Stores rules and reads them back. A write first turns the Rule into a RuleRow, whose is_active
 * is an integer, and rule_values then lays that out as column values; a read goes straight from
 * the row to a Rule. Both lists share rule_from_row and differ only in their filter.
 */
#include "store/rule_store.hpp"

namespace brimel::store {

namespace {

// Must keep the order that rule_from_row reads by index; five of the six are texts, so a swap
// would go unnoticed by the compiler.
std::vector<SqlValue> rule_values(const RuleRow& r) {
    return {r.id, r.name, r.pattern, r.action_type, r.action_value, r.is_active};
}

}  // namespace

RuleRow rule_row(const Rule& rule) {
    return RuleRow{rule.id,           rule.name, rule.pattern, rule.action_type,
                   rule.action_value, int64_t{rule.is_active ? 1 : 0}};
}

Result<Rule> rule_from_row(const Statement& row) {
    Rule r;
    r.id = TRY(row.text(0));
    r.name = TRY(row.text(1));
    r.pattern = TRY(row.text(2));
    r.action_type = TRY(row.text(3));
    r.action_value = TRY(row.text(4));
    r.is_active = TRY(row.int32(5)) != 0;
    return r;
}

Result<KeyedWriter<RuleRow>> prepare_rule_writer(sqlite3* db, OnExisting on_existing) {
    return KeyedWriter<RuleRow>::prepare(db, kRuleTable, rule_values, on_existing);
}

Status insert_rule(sqlite3* db, const Rule& rule) {
    return KeyedWriter<RuleRow>::insert_new(db, kRuleTable, rule_values, rule_row(rule));
}

Result<std::vector<Rule>> list_rules(sqlite3* db) {
    return select_rows<Rule>(db, kRuleTable, "ORDER BY rowid ASC", rule_from_row);
}

Result<std::vector<Rule>> list_active_rules(sqlite3* db) {
    // Matches exactly 1, which is what rule_row and set_rule_active store for an active rule.
    return select_rows<Rule>(db, kRuleTable, "WHERE is_active = 1 ORDER BY rowid ASC", rule_from_row);
}

Status set_rule_active(sqlite3* db, const std::string& id, bool active) {
    return execute(db, "UPDATE rules SET is_active = ?1 WHERE id = ?2", {int64_t{active ? 1 : 0}, id});
}

Status remove_rule(sqlite3* db, const std::string& id) { return execute(db, "DELETE FROM rules WHERE id = ?1", {id}); }

}  // namespace brimel::store
