/*
 * Ties the accelerator in the configuration file to its registration with the system, and passes
 * the autostart switch on to its service. Start-up and get_global_shortcut both read the file, so
 * a newly set shortcut lasts beyond this run only once its save has succeeded.
 */
#include "commands/shortcut.hpp"

#include <cstdio>

#include "commands/encoding.hpp"
#include "shortcut/user_config.hpp"

namespace brimel::commands {

void register_global_shortcut_at_start(AppHandle& app) {
    const std::string accelerator = shortcut::load_global_shortcut(app.folders().home);
    if (auto registered = app.global_shortcuts().register_shortcut(accelerator); !registered)
        std::fprintf(stderr, "[shortcut] Failed to register %s: %s\n", accelerator.c_str(),
                     registered.error().c_str());
}

Result<std::string> get_global_shortcut(AppHandle& app, const CommandArgs&) {
    return encode_text(shortcut::load_global_shortcut(app.folders().home));
}

Result<std::string> set_global_shortcut(AppHandle& app, const CommandArgs& args) {
    const std::string& shortcut = args.text("shortcut");
    TRY(app.global_shortcuts().unregister_all());
    // Registered before saving, so a refused accelerator does not reach the file and the next
    // start still loads the previous one.
    TRY(app.global_shortcuts().register_shortcut(shortcut));
    TRY(shortcut::save_global_shortcut(app.folders().home, shortcut));
    return encode_null();
}

Result<std::string> get_autostart(AppHandle& app, const CommandArgs&) {
    const auto enabled = app.autostart().is_enabled();
    return encode_bool(enabled.value_or(false));
}

Result<std::string> set_autostart(AppHandle& app, const CommandArgs& args) {
    // Unlike the query above, a failure here reaches the page as an error.
    if (args.boolean("enabled")) TRY(app.autostart().enable());
    else TRY(app.autostart().disable());
    return encode_null();
}

}  // namespace brimel::commands
