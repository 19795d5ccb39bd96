#include "commands/locked_statement.hpp"

#include "commands/encoding.hpp"

namespace brimel::commands {

Result<std::string> run_locked(AppHandle& app, const std::function<Status(sqlite3*)>& statement) {
    auto db = TRY(app.db().lock());
    TRY(statement(db->get()));
    return encode_null();
}

}  // namespace brimel::commands
