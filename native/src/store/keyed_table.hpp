// The tables whose rows have a text id and are written whole: projects, rules and webhooks. Each
// owner names its columns once; the full select and the insert are built from them here.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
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
    // What the row does (where it sends, what it acts on): a change in any of them makes the switch
    // take the incoming value under replace_but_switch, since the user turned on something else.
    std::span<const std::string_view> behaviour_columns = {};
};

// What an insert does with a row whose id is already stored.
enum class OnExisting {
    fail,     // the statement fails with SQLite's constraint error
    keep,     // nothing is written (INSERT OR IGNORE)
    replace,  // every column but the id takes the new value in place: deleting the row first would
              // detach what points at it (ON DELETE SET NULL)
    replace_but_switch,  // as replace, but the switch column stays as stored while the behaviour
                         // columns keep their values: what the user turned on or off stays so
};

// "SELECT id, … FROM name"; a caller adds its WHERE or ORDER BY.
std::string select_sql(const KeyedTable& table);
std::string insert_sql(const KeyedTable& table, OnExisting on_existing);
// Gives a row when an insert of the same values under replace_but_switch would switch a stored row
// off: it is on, the incoming switch is 0 and a behaviour column changes. Empty when the table has
// no switch or no behaviour columns.
std::string switch_off_sql(const KeyedTable& table);

// One prepared insert for many rows (imports write them by the hundred); `values` lays a row out
// in the table's column order.
template <class Row>
class KeyedWriter {
public:
    using Values = std::vector<SqlValue> (*)(const Row&);

    static Result<KeyedWriter> prepare(sqlite3* db, const KeyedTable& table, Values values,
                                       OnExisting on_existing) {
        KeyedWriter writer(TRY(Statement::prepare(db, insert_sql(table, on_existing))), values);
        const std::string check = switch_off_sql(table);
        if (on_existing == OnExisting::replace_but_switch && !check.empty())
            writer.switch_off_check_ = TRY(Statement::prepare(db, check));
        return writer;
    }

    // Whether a row was written; a kept row writes nothing.
    Result<bool> insert(const Row& row) {
        const auto values = values_(row);
        if (switch_off_check_) {
            TRY(switch_off_check_->reset_and_bind(values));
            if (TRY(switch_off_check_->step())) ++switched_off_;
            switch_off_check_->reset();
        }
        TRY(insert_.run_again(values));
        return insert_.changes() > 0;
    }

    // The stored rows that were on and that the inserts so far switched off.
    uint64_t switched_off() const { return switched_off_; }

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
    std::optional<Statement> switch_off_check_;
    uint64_t switched_off_ = 0;
};

// The rows that `clauses` ("WHERE …", "ORDER BY …") pick, each read by `read`; rows that fail to
// read are left out.
template <class T, class Reader>
Result<std::vector<T>> select_rows(sqlite3* db, const KeyedTable& table, std::string_view clauses,
                                   Reader&& read) {
    return query_list<T>(db, select_sql(table) + " " + std::string(clauses), {}, std::forward<Reader>(read));
}

}  // namespace brimel::store
