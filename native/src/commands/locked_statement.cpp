#include "commands/locked_statement.hpp"

#include "commands/encoding.hpp"

namespace brimel::commands {

Result<std::string> execute_locked(AppHandle& app, std::string_view sql, const std::vector<SqlValue>& params) {
    auto db = TRY(app.db().lock());
    TRY(execute(db->get(), sql, params));
    return encode_null();
}

}  // namespace brimel::commands
