// A small RAII layer over the one SQLite connection: prepared statements with positional
// binding and strictly typed column reads (no silent conversion between storage classes).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/result.hpp"

namespace brimel::store {

// One bound parameter: NULL, integer, text or bytes.
struct SqlBlob {
    std::vector<uint8_t> bytes;
};
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string, SqlBlob>;

// An absent optional binds as NULL.
template <class T>
SqlValue value_or_null(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue(nullptr);
}

// The connection's own error text for the last failed call, e.g. "FOREIGN KEY constraint failed".
std::string sqlite_error_text(sqlite3* db);

// Runs a batch of statements without results (sqlite3_exec).
Status exec_batch(sqlite3* db, const char* sql);

class Statement {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    int parameter_count() const;
    // Binds ?1, ?2 … in order; the number of values must equal the statement's parameter count.
    Status bind_all(const std::vector<SqlValue>& values);
    Status bind(int index, const SqlValue& value);

    // true: a row is ready; false: the statement is done.
    Result<bool> step();
    // Steps a statement that yields no rows (INSERT, UPDATE, DELETE).
    Status run();
    // For a statement prepared once and run for many rows. The reset comes first, so that a run
    // that failed or left a row pending does not carry over.
    Status reset_and_bind(const std::vector<SqlValue>& values);
    Status run_again(const std::vector<SqlValue>& values);
    void reset();
    int64_t changes() const;

    int column_count() const;
    // Typed reads: the storage class must match; NULL only for the optional forms.
    Result<std::string> text(int col) const;
    Result<std::optional<std::string>> opt_text(int col) const;
    // The same without a copy: the view lasts until the next step or reset.
    Result<std::string_view> text_view(int col) const;
    Result<std::optional<std::string_view>> opt_text_view(int col) const;
    Result<int64_t> int64(int col) const;
    Result<int32_t> int32(int col) const;
    Result<std::optional<int64_t>> opt_int64(int col) const;
    Result<std::optional<int32_t>> opt_int32(int col) const;
    Result<bool> boolean(int col) const;
    Result<std::vector<uint8_t>> bytes(int col) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Result<int> column_type(int col) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs `sql` with ?1… bound to `params` and collects all rows with `read`. A row that fails to
// read is skipped; an error while stepping ends the list with the rows read so far.
template <class T, class Reader>
Result<std::vector<T>> query_list(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params,
                                  Reader&& read) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    std::vector<T> out;
    for (;;) {
        auto row = stmt.step();
        if (!row || !*row) break;
        auto item = read(stmt);
        if (item) out.push_back(std::move(*item));
    }
    return out;
}

// What query_single_value answers for a query without a row.
inline constexpr const char* kNoRowsText = "Query returned no rows";

// The shared one-row read: prepare, bind, step once, read column 0 as T.
// T is one of std::string, int64_t, bool, std::vector<uint8_t>.
template <class T>
Result<T> query_single_value(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params = {});

extern template Result<std::string> query_single_value<std::string>(sqlite3*, std::string_view,
                                                                     const std::vector<SqlValue>&);
extern template Result<int64_t> query_single_value<int64_t>(sqlite3*, std::string_view,
                                                             const std::vector<SqlValue>&);
extern template Result<bool> query_single_value<bool>(sqlite3*, std::string_view, const std::vector<SqlValue>&);
extern template Result<std::vector<uint8_t>> query_single_value<std::vector<uint8_t>>(
    sqlite3*, std::string_view, const std::vector<SqlValue>&);

// BEGIN … COMMIT; anything but a commit (an error, an exception) rolls back.
class Transaction {
public:
    enum class Kind { deferred, immediate };
    static Result<Transaction> begin(sqlite3* db, Kind kind = Kind::deferred);
    Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(sqlite3* db) : db_(db) {}
    sqlite3* db_;  // none once committed
};

// A text that differs from every earlier one whenever a row may have changed since: rows written
// through this connection (its total changes) or a commit by any other (data_version), so that a
// reader can keep what it read while the text stays the same.
Result<std::string> change_revision(sqlite3* db);

// The connection's FTS5 interface.
Result<fts5_api*> fts5_api_of(sqlite3* db);

// Runs one statement with parameters and no result rows.
Status execute(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params = {});
// The same, answering the number of rows it changed.
Result<int64_t> execute_counting(sqlite3* db, std::string_view sql,
                                 const std::vector<SqlValue>& params = {});

}  // namespace brimel::store
