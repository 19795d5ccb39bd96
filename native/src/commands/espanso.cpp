#include "commands/espanso.hpp"

#include <string>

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
        auto db = app.db().lock();
        if (!db) return fail(kEspansoDbLockPoisonedText);
        return encode_espanso_import_result(TRY(bundle::import_espanso((*db)->get(), yaml, folder)));
    });
}

}  // namespace brimel::commands
