/*
 * Takes the database lock, runs one statement under it and answers null; a poisoned lock or a
 * failed statement returns its error instead.
 */
#include "commands/locked_statement.hpp"

#include "commands/encoding.hpp"

namespace brimel::commands {

Result<store::DbGuard> lock_db(AppHandle& app, const char* when_poisoned) {
    auto db = app.db().lock();
    if (!db) return fail(when_poisoned);
    // `*db` is not itself a local variable, so the guard needs an explicit move to pass to the
    // caller.
    return std::move(*db);
}

Result<std::string> run_locked(AppHandle& app, const char* when_poisoned,
                               const std::function<Status(sqlite3*)>& statement) {
    auto db = TRY(lock_db(app, when_poisoned));
    TRY(statement(db->get()));
    return encode_null();
}

}  // namespace brimel::commands
