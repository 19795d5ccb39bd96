#include "commands/espanso.hpp"

#include <string>

#include "bundle/espanso_import.hpp"
#include "commands/encoding.hpp"
#include "store/connection.hpp"
#include "store/write_batches.hpp"
#include "util/text.hpp"

namespace brimel::commands {

void import_espanso_yaml(AppHandle& app, CommandArgs args, CommandReply reply) {
    const std::string yaml = args.text("yamlContent");
    const auto named = args.opt_text("folder");
    const std::string folder = named && !trim_white_space(*named).empty() ? *named : kEspansoDefaultFolder;
    answer_with(reply, "import", [&]() -> Result<std::string> {
        if (app.db().is_poisoned()) return fail(kEspansoDbLockPoisonedText);
        // The file is read and its rows built before the lock; then each batch holds it briefly.
        const auto under_lock = store::batches_under_lock(app.db(), kEspansoDbLockPoisonedText);
        return encode_espanso_import_result(TRY(bundle::import_espanso(yaml, folder, under_lock)));
    });
}

}  // namespace brimel::commands
