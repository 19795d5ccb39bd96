/*
 * Wraps prepared statements, transactions and one-off queries on a SQLite connection, turning
 * error codes into failed Results that carry SQLite's message. A Statement goes through prepare,
 * bind, step and typed column reads, and has to be reset before it is bound again. The free
 * functions query_single_value, execute and execute_counting run that whole path for a single use.
 * Column reads go through column_type first, so a wrong index or storage class fails instead of
 * being converted. The connection is borrowed throughout: Statement owns its sqlite3_stmt and
 * Transaction the duty to roll back, but neither closes the database.
 */
#include "store/sqlite.hpp"

#include <type_traits>

namespace brimel::store {

std::string sqlite_error_text(sqlite3* db) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    return msg ? std::string(msg) : std::string("unknown database error");
}

// sqlite3_exec stops at the first statement that fails; outside a transaction the statements
// before it keep their effect. The message is allocated by SQLite, so it is copied before
// sqlite3_free releases it.
Status exec_batch(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string text = err ? err : sqlite_error_text(db);
        sqlite3_free(err);
        return fail(std::move(text));
    }
    return {};
}

// The length is passed explicitly because a string_view need not end in a zero byte. Only the
// first statement of the text is compiled, as no tail pointer is asked for.
Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(sqlite_error_text(db));
    }
    // Blank text or a lone comment compiles without an error but yields no statement, so SQLITE_OK
    // alone does not prove there is something to run.
    if (!stmt) return fail("empty SQL statement");
    return Statement(db, stmt);
}

// Clearing the source's handle leaves one owner, since finalizing a null statement does nothing
// and finalizing the same one twice would corrupt memory.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& o) noexcept {
    // Without this check a self-assignment would finalize the very statement it goes on to keep.
    if (this != &o) {
        sqlite3_finalize(stmt_);
        db_ = o.db_;
        stmt_ = o.stmt_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

// Indexes start at 1. The visit picks the SQLite call by the variant's held type at compile time,
// so a type added to SqlValue ends up in the last branch unless it gets its own.
Status Statement::bind(int index, const SqlValue& v) {
    int rc = std::visit(
        [&](const auto& x) -> int {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::nullptr_t>) {
                return sqlite3_bind_null(stmt_, index);
            } else if constexpr (std::is_same_v<X, int64_t>) {
                return sqlite3_bind_int64(stmt_, index, x);
            } else if constexpr (std::is_same_v<X, std::string>) {
                // SQLITE_TRANSIENT makes SQLite copy the bytes before returning. Callers pass
                // temporary parameter lists that are gone before the first step, so a borrowed
                // pointer would dangle.
                return sqlite3_bind_text64(stmt_, index, x.data(), x.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                return sqlite3_bind_blob64(stmt_, index, x.bytes.data(), x.bytes.size(), SQLITE_TRANSIENT);
            }
        },
        v);
    if (rc != SQLITE_OK) return fail(sqlite_error_text(db_));
    return {};
}

Status Statement::bind_all(const std::vector<SqlValue>& values) {
    // The count is the highest parameter number, so a statement that uses ?1 twice needs one
    // value. Too few values would otherwise go unnoticed: an unbound parameter reads as NULL, and
    // a reused statement would keep the value of its previous run.
    if (static_cast<int>(values.size()) != parameter_count()) {
        return fail("Wrong number of parameters passed to query. Got " + std::to_string(values.size()) +
                    ", needed " + std::to_string(parameter_count()));
    }
    // Vector positions start at 0 and SQLite's at 1: values[0] goes to ?1, values[1] to ?2.
    for (size_t i = 0; i < values.size(); ++i) TRY(bind(static_cast<int>(i) + 1, values[i]));
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(sqlite_error_text(db_));
}

Status Statement::run() {
    // Steps to the end rather than once, so that the statement completes even if it does yield
    // rows, which are dropped.
    for (;;) {
        auto r = TRY(step());
        if (!r) return {};
    }
}

// SQLite refuses to bind a statement that has been stepped and not reset. A reset keeps the old
// bindings, but bind_all demands a value for each parameter and so replaces them.
Status Statement::reset_and_bind(const std::vector<SqlValue>& values) {
    reset();
    return bind_all(values);
}

Status Statement::run_again(const std::vector<SqlValue>& values) {
    TRY(reset_and_bind(values));
    return run();
}

// The return code is ignored because sqlite3_reset only repeats the error of the last step, which
// step() has already reported.
void Statement::reset() { sqlite3_reset(stmt_); }

// The count belongs to the connection, not to this statement: it is that of the latest completed
// INSERT, UPDATE or DELETE, so read it directly after run().
int64_t Statement::changes() const { return sqlite3_changes64(db_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

namespace {
const char* type_name(int t) {
    switch (t) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}
std::string type_error(int col, int actual, const char* wanted) {
    return "Invalid column type " + std::string(type_name(actual)) + " at index: " + std::to_string(col) +
           ", expected " + wanted;
}
}  // namespace

Result<int> Statement::column_type(int col) const {
    // SQLite leaves the result of an out-of-range column undefined, so the index is checked before
    // it is passed on. The typed readers rely on this check.
    if (col < 0 || col >= column_count()) return fail("Invalid column index: " + std::to_string(col));
    return sqlite3_column_type(stmt_, col);
}

Result<std::string_view> Statement::text_view(int col) const {
    int t = TRY(column_type(col));
    if (t != SQLITE_TEXT) return fail(type_error(col, t, "Text"));
    // The text is fetched before its byte count, the order SQLite asks for, so that the count
    // describes the UTF-8 form. Using the count also keeps text with zero bytes inside it whole.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

Result<std::optional<std::string_view>> Statement::opt_text_view(int col) const {
    int t = TRY(column_type(col));
    if (t == SQLITE_NULL) return std::optional<std::string_view>{};
    // Anything but NULL goes through the strict reader, so an integer in a text column is still an
    // error and not an absent value.
    return TRY(text_view(col));
}

Result<std::string> Statement::text(int col) const { return std::string(TRY(text_view(col))); }

Result<std::optional<std::string>> Statement::opt_text(int col) const {
    int t = TRY(column_type(col));
    if (t == SQLITE_NULL) return std::optional<std::string>{};
    return TRY(text(col));
}

Result<int64_t> Statement::int64(int col) const {
    int t = TRY(column_type(col));
    if (t != SQLITE_INTEGER) return fail(type_error(col, t, "Integer"));
    return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<int32_t> Statement::int32(int col) const {
    int64_t v = TRY(int64(col));
    // Compared while still 64 bits wide: 2147483647 passes, 2147483648 fails instead of wrapping
    // to a negative number.
    if (v < INT32_MIN || v > INT32_MAX) return fail("Integer " + std::to_string(v) + " out of range at index " + std::to_string(col));
    return static_cast<int32_t>(v);
}

Result<std::optional<int64_t>> Statement::opt_int64(int col) const {
    int t = TRY(column_type(col));
    if (t == SQLITE_NULL) return std::optional<int64_t>{};
    return TRY(int64(col));
}

Result<std::optional<int32_t>> Statement::opt_int32(int col) const {
    int t = TRY(column_type(col));
    if (t == SQLITE_NULL) return std::optional<int32_t>{};
    return TRY(int32(col));
}

Result<bool> Statement::boolean(int col) const { return TRY(int64(col)) != 0; }

Result<std::vector<uint8_t>> Statement::bytes(int col) const {
    int t = TRY(column_type(col));
    if (t != SQLITE_BLOB) return fail(type_error(col, t, "Blob"));
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    // SQLite returns a null pointer for an empty blob; with a count of 0 both ends of the range
    // are equal and the vector comes out empty.
    return std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col));
}

// Further rows are ignored, and a NULL in column 0 is a type error, not a missing row. The readers
// used here return owned copies, which matters because the statement is finalized on return.
template <class T>
Result<T> query_single_value(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    bool has_row = TRY(stmt.step());
    if (!has_row) return fail(kNoRowsText);
    if constexpr (std::is_same_v<T, std::string>) return stmt.text(0);
    else if constexpr (std::is_same_v<T, int64_t>) return stmt.int64(0);
    else if constexpr (std::is_same_v<T, bool>) return stmt.boolean(0);
    else return stmt.bytes(0);
}

// The template's body lives only in this file, so these instantiations are what other files link
// against. A new T needs a line here, its extern twin in the header and a matching branch above.
template Result<std::string> query_single_value<std::string>(sqlite3*, std::string_view, const std::vector<SqlValue>&);
template Result<int64_t> query_single_value<int64_t>(sqlite3*, std::string_view, const std::vector<SqlValue>&);
template Result<bool> query_single_value<bool>(sqlite3*, std::string_view, const std::vector<SqlValue>&);
template Result<std::vector<uint8_t>> query_single_value<std::vector<uint8_t>>(sqlite3*, std::string_view,
                                                                               const std::vector<SqlValue>&);

Result<fts5_api*> fts5_api_of(sqlite3* db) {
    fts5_api* api = nullptr;
    auto stmt = TRY(Statement::prepare(db, "SELECT fts5(?1)"));
    // FTS5 hands out its interface by writing to a pointer bound under this type name. The step
    // below runs the function that fills `api`, so it must come before the null check.
    if (sqlite3_bind_pointer(stmt.raw(), 1, &api, "fts5_api_ptr", nullptr) != SQLITE_OK) return fail(sqlite_error_text(db));
    TRY(stmt.step());
    if (!api) return fail("FTS5 is missing");
    return api;
}

Result<std::string> change_revision(sqlite3* db) {
    const int64_t others = TRY(query_single_value<int64_t>(db, "PRAGMA data_version"));
    // For example data_version 2 and 15 own changes give "2.15", and one more row written here
    // gives "2.16". Neither number covers the other's case: data_version does not move for this
    // connection's own commits. The dot keeps 1 and 23 apart from 12 and 3.
    return std::to_string(others) + "." + std::to_string(sqlite3_total_changes64(db));
}

Status execute(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    return stmt.run();
}

Result<Transaction> Transaction::begin(sqlite3* db, Kind kind) {
    // IMMEDIATE takes the write lock now, so a busy database fails here and not at the first
    // write. The object is created only after BEGIN succeeded; a failed begin, such as one inside
    // an open transaction, therefore never rolls back work it did not start.
    TRY(exec_batch(db, kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
    return Transaction(db);
}

Transaction::~Transaction() {
    // A null db_ means committed or moved from. The result is dropped because a destructor cannot
    // report it, and SQLite may already have rolled back by itself after a severe error.
    if (db_) (void)exec_batch(db_, "ROLLBACK");
}

Status Transaction::commit() {
    TRY(exec_batch(db_, "COMMIT"));
    // Cleared only once COMMIT succeeded: a commit refused because the database is busy leaves the
    // transaction open, and the destructor then rolls it back.
    db_ = nullptr;
    return {};
}

Result<int64_t> execute_counting(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params) {
    auto stmt = TRY(Statement::prepare(db, sql));
    TRY(stmt.bind_all(params));
    TRY(stmt.run());
    return stmt.changes();
}

}  // namespace brimel::store
