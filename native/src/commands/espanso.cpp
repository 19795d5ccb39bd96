#include "commands/espanso.hpp"

#include <string>
#include <thread>

#include "bundle/espanso_import.hpp"
#include "commands/encoding.hpp"
#include "core/state.hpp"
#include "util/text.hpp"

namespace brimel::commands {

void import_espanso_yaml(AppHandle& app, CommandArgs args, CommandReply reply) {
    const std::string yaml = args.text("yamlContent");
    const auto named = args.opt_text("folder");
    const std::string folder = named && !trim_white_space(*named).empty() ? *named : kEspansoDefaultFolder;
    answer_with(reply, "import", [&]() -> Result<std::string> {
        if (app.db().is_poisoned()) return fail(kEspansoDbLockPoisonedText);
        // The file is read and its rows built before the lock; then each batch holds it briefly.
        auto under_lock = [&](const auto& batch) -> Status {
            {
                auto db = app.db().lock();
                if (!db) return fail(kEspansoDbLockPoisonedText);
                TRY(batch((*db)->get()));
            }
            std::this_thread::sleep_for(kEspansoPauseBetweenBatches);
            return {};
        };
        return encode_espanso_import_result(TRY(bundle::import_espanso(yaml, folder, under_lock)));
    });
}

}  // namespace brimel::commands
