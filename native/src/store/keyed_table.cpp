/*
 * Builds SQL text from a table's description alone, without touching a database. Column order ties
 * the pieces together: the same list yields the names and the placeholders ?1 to ?n, so one row of
 * values binds to both the insert and the switch-off check. Those two also share one test for
 * changed behaviour, so the check predicts what the insert will do to the switch.
 */
#include "store/keyed_table.hpp"

namespace brimel::store {

namespace {

std::string column_list(const KeyedTable& table) {
    std::string list;
    for (const auto column : table.columns) {
        if (!list.empty()) list += ", ";
        list += column;
    }
    return list;
}

std::string placeholders(size_t count) {
    std::string list;
    for (size_t i = 1; i <= count; ++i) list += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return list;
}

// "a.c1 IS NOT b.c1 OR …" over the behaviour columns.
std::string behaviour_changed(const KeyedTable& table, std::string_view stored, std::string_view incoming) {
    std::string changed;
    for (const auto column : table.behaviour_columns) {
        if (!changed.empty()) changed += " OR ";
        // IS NOT compares NULL as a value: NULL against 'x' is a change and NULL against NULL is
        // none, where <> would give NULL for both.
        changed += std::string(stored) + std::string(column) + " IS NOT " + std::string(incoming) + std::string(column);
    }
    return changed;
}

// With columns id, url, is_active, where url is behaviour and is_active the switch, the last
// assignment becomes is_active = CASE WHEN url IS NOT excluded.url THEN excluded.is_active ELSE
// is_active END.
std::string update_in_place(const KeyedTable& table, OnExisting on_existing) {
    std::string set;
    for (size_t i = 1; i < table.columns.size(); ++i) {
        const std::string column(table.columns[i]);
        std::string value = "excluded." + column;
        if (on_existing == OnExisting::replace_but_switch && table.columns[i] == table.switch_column) {
            // With nothing to compare, the CASE would have no condition; leaving the column out
            // keeps the stored switch.
            if (table.behaviour_columns.empty()) continue;
            // The right-hand sides read the stored row as it was before this update.
            value = "CASE WHEN " + behaviour_changed(table, "", "excluded.") + " THEN excluded." + column +
                    " ELSE " + column + " END";
        }
        // The separator depends on the text so far, not on i, because a column may have been
        // skipped.
        set += (set.empty() ? "" : ", ") + column + " = " + value;
    }
    return " ON CONFLICT(" + std::string(table.columns.front()) + ") DO UPDATE SET " + set;
}

}  // namespace

std::string switch_off_sql(const KeyedTable& table) {
    if (table.switch_column.empty() || table.behaviour_columns.empty()) return {};
    const std::string id(table.columns.front());
    const std::string on_off(table.switch_column);
    // Has to run before the insert of the same values: afterwards the stored row already equals
    // the incoming one and no change shows.
    return "WITH incoming (" + column_list(table) + ") AS (VALUES (" + placeholders(table.columns.size()) +
           ")) SELECT 1 FROM " + std::string(table.name) + " AS stored JOIN incoming ON stored." + id +
           " = incoming." + id + " WHERE stored." + on_off + " <> 0 AND incoming." + on_off + " = 0 AND (" +
           behaviour_changed(table, "stored.", "incoming.") + ")";
}

std::string select_sql(const KeyedTable& table) {
    return "SELECT " + column_list(table) + " FROM " + std::string(table.name);
}

std::string insert_sql(const KeyedTable& table, OnExisting on_existing) {
    const std::string into = "INTO " + std::string(table.name) + " (" + column_list(table) + ") VALUES (" +
                             placeholders(table.columns.size()) + ")";
    switch (on_existing) {
        // OR IGNORE also passes over a row that breaks a NOT NULL or another UNIQUE constraint,
        // not just a stored id.
        case OnExisting::keep: return "INSERT OR IGNORE " + into;
        case OnExisting::replace:
        case OnExisting::replace_but_switch: return "INSERT " + into + update_in_place(table, on_existing);
        case OnExisting::fail: break;
    }
    return "INSERT " + into;
}

}  // namespace brimel::store
