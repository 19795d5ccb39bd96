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

std::string update_in_place(const KeyedTable& table, OnExisting on_existing) {
    std::string set;
    for (size_t i = 1; i < table.columns.size(); ++i) {
        if (on_existing == OnExisting::replace_but_switch && table.columns[i] == table.switch_column) continue;
        const std::string column(table.columns[i]);
        set += (set.empty() ? "" : ", ") + column + " = excluded." + column;
    }
    return " ON CONFLICT(" + std::string(table.columns.front()) + ") DO UPDATE SET " + set;
}

}  // namespace

std::string select_sql(const KeyedTable& table) {
    return "SELECT " + column_list(table) + " FROM " + std::string(table.name);
}

std::string insert_sql(const KeyedTable& table, OnExisting on_existing) {
    const std::string into = "INTO " + std::string(table.name) + " (" + column_list(table) + ") VALUES (" +
                             placeholders(table.columns.size()) + ")";
    switch (on_existing) {
        case OnExisting::keep: return "INSERT OR IGNORE " + into;
        case OnExisting::replace:
        case OnExisting::replace_but_switch: return "INSERT " + into + update_in_place(table, on_existing);
        case OnExisting::fail: break;
    }
    return "INSERT " + into;
}

}  // namespace brimel::store
