// The rules table: its columns, its row reader and every statement on it. Plain statements on the
// caller's connection; the caller holds the DbState lock for the whole call.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/keyed_table.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// A rules row as written: the record's fields, the switch as the number stored. Only 1 runs in
// the rules engine, while the page shows any other number but 0 as on; imports store new rules off.
struct RuleRow {
    std::string id;
    std::string name;
    std::string pattern;
    std::string action_type;
    std::string action_value;
    int64_t is_active = 1;
};

// The record's row, switched on as 1 or off as 0.
RuleRow rule_row(const Rule& rule);

inline constexpr std::string_view kRuleColumns[] = {"id", "name", "pattern", "action_type", "action_value", "is_active"};
// What it matches and what it does.
inline constexpr std::string_view kRuleBehaviourColumns[] = {"pattern", "action_type", "action_value"};
inline constexpr KeyedTable kRuleTable{"rules", kRuleColumns, "is_active", kRuleBehaviourColumns};

// Columns 0 to 4 as texts, column 5 as a 32-bit integer (active when not 0); anything else fails.
Result<Rule> rule_from_row(const Statement& row);

Result<KeyedWriter<RuleRow>> prepare_rule_writer(sqlite3* db, OnExisting on_existing);
// A single new rule; an id already stored fails.
Status insert_rule(sqlite3* db, const Rule& rule);

// In the order they were stored; rows that fail to read are left out.
Result<std::vector<Rule>> list_rules(sqlite3* db);
// The same, of the rules whose switch is exactly 1.
Result<std::vector<Rule>> list_active_rules(sqlite3* db);

// An id that names no rule changes nothing and is no error.
Status set_rule_active(sqlite3* db, const std::string& id, bool active);
Status remove_rule(sqlite3* db, const std::string& id);

}  // namespace brimel::store
