/*
 * Fetches the page at `url` and encodes its preview, passing the runtime's stop token along; a
 * failed fetch returns its error.
 */
#include "commands/link_preview.hpp"

#include "commands/encoding.hpp"
#include "outbound/link_preview.hpp"
#include "runtime/runtime.hpp"

namespace brimel::commands {

Result<std::string> fetch_og(AppHandle& app, const CommandArgs& args) {
    return encode_og_preview(TRY(outbound::fetch_link_preview(args.text("url"), app.runtime().stop_token())));
}

}  // namespace brimel::commands
