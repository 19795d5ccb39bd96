#include "commands/history_json.hpp"

#include "bundle/history_json.hpp"
#include "commands/encoding.hpp"
#include "store/connection.hpp"

namespace brimel::commands {

Result<std::string> export_history_json(AppHandle& app, const CommandArgs&) {
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    return encode_text(TRY(bundle::export_history_json((*db)->get())));
}

Result<std::string> import_history_json(AppHandle& app, const CommandArgs& args) {
    // A large file is read before the lock, so other commands wait only for the inserts.
    const auto history = TRY(bundle::parse_history_json(args.text("jsonStr")));
    auto db = app.db().lock();
    if (!db) return fail(store::kDbLockPoisonedText);
    return encode_count(TRY(bundle::insert_history((*db)->get(), history)));
}

}  // namespace brimel::commands
