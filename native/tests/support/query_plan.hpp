// What SQLite's planner makes of a statement, and which statements a connection runs, for the
// tests that hold a statement to an index.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"

namespace brimel::test {

// The detail lines of EXPLAIN QUERY PLAN, in order. Parameters stay unbound: the plan is made
// before any is bound.
inline Result<std::vector<std::string>> query_plan(sqlite3* db, const std::string& sql) {
    auto stmt = TRY(store::Statement::prepare(db, "EXPLAIN QUERY PLAN " + sql));
    std::vector<std::string> steps;
    while (TRY(stmt.step())) steps.push_back(TRY(stmt.text(3)));
    return steps;
}

// The text of every statement the connection starts while this lives, as prepared (parameters
// unbound), without the trigger programs they run.
class StatementLog {
public:
    explicit StatementLog(sqlite3* db) : db_(db) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::on_trace, this);
    }
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    const std::vector<std::string>& statements() const { return statements_; }

private:
    static int on_trace(unsigned, void* self, void*, void* text) {
        const std::string_view sql(static_cast<const char*>(text));
        // A trigger's program is announced by a comment naming it.
        if (!sql.starts_with("--")) static_cast<StatementLog*>(self)->statements_.emplace_back(sql);
        return 0;
    }
    sqlite3* db_;
    std::vector<std::string> statements_;
};

}  // namespace brimel::test
