#include "store/keyed_table.hpp"

namespace brimel {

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

std::string update_every_column_but_the_id(const KeyedTable& table) {
    std::string set = " ON CONFLICT(" + std::string(table.columns.front()) + ") DO UPDATE SET ";
    for (size_t i = 1; i < table.columns.size(); ++i) {
        const std::string column(table.columns[i]);
        set += (i > 1 ? ", " : "") + column + " = excluded." + column;
    }
    return set;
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
        case OnExisting::replace: return "INSERT " + into + update_every_column_but_the_id(table);
        case OnExisting::fail: break;
    }
    return "INSERT " + into;
}

}  // namespace brimel
