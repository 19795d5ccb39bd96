// The tables whose rows have a text id and are written whole: projects, rules and webhooks. Each
// owner names its columns once; the full select and the insert are built from them here.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sqlite.hpp"

namespace brimel::store {

struct KeyedTable {
    std::string_view name;
    std::span<const std::string_view> columns;  // the id first; a row's values follow this order
    std::string_view switch_column = {};         // the user's on/off column, when the table has one
};

// What an insert does with a row whose id is already stored.
enum class OnExisting {
    fail,     // the statement fails with SQLite's constraint error
    keep,     // nothing is written (INSERT OR IGNORE)
    replace,  // every column but the id takes the new value in place: deleting the row first would
              // detach what points at it (ON DELETE SET NULL)
    replace_but_switch,  // as replace, but the switch column stays as stored: what the user turned
                         // on or off stays so
};

// "SELECT id, … FROM name"; a caller adds its WHERE or ORDER BY.
std::string select_sql(const KeyedTable& table);
std::string insert_sql(const KeyedTable& table, OnExisting on_existing);

// One prepared insert for many rows (imports write them by the hundred); `values` lays a row out
// in the table's column order.
template <class Row>
class KeyedWriter {
public:
    using Values = std::vector<SqlValue> (*)(const Row&);

    static Result<KeyedWriter> prepare(sqlite3* db, const KeyedTable& table, Values values,
                                       OnExisting on_existing) {
        return KeyedWriter(TRY(Statement::prepare(db, insert_sql(table, on_existing))), values);
    }

    // Whether a row was written; a kept row writes nothing.
    Result<bool> insert(const Row& row) {
        TRY(insert_.run_again(values_(row)));
        return insert_.changes() > 0;
    }

    // A single new row; an id already stored fails.
    static Status insert_new(sqlite3* db, const KeyedTable& table, Values values, const Row& row) {
        auto writer = TRY(prepare(db, table, values, OnExisting::fail));
        TRY(writer.insert(row));
        return {};
    }

private:
    KeyedWriter(Statement insert, Values values) : insert_(std::move(insert)), values_(values) {}
    Statement insert_;
    Values values_;
};

// The rows that `clauses` ("WHERE …", "ORDER BY …") pick, each read by `read`; rows that fail to
// read are left out.
template <class T, class Reader>
Result<std::vector<T>> select_rows(sqlite3* db, const KeyedTable& table, std::string_view clauses,
                                   Reader&& read) {
    return query_list<T>(db, select_sql(table) + " " + std::string(clauses), {}, std::forward<Reader>(read));
}

}  // namespace brimel::store
