#include "shell/gtk_web_extensions.hpp"

#include <cstdio>
#include <string>

#include "platform/xdg_autostart.hpp"
#include "shell/web_extension_folder.hpp"

namespace brimel::shell {

namespace {

struct ExtensionSetup {
    std::string folder;
    bool stay_dumpable;
};

// Emitted before each web process starts, the first and any that replaces a crashed one.
void on_initialize(WebKitWebContext* context, gpointer data) {
    const auto* setup = static_cast<const ExtensionSetup*>(data);
    webkit_web_context_set_web_extensions_directory(context, setup->folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_boolean(setup->stay_dumpable));
}

}  // namespace

void load_own_web_extensions(WebKitWebContext* context, bool stay_dumpable) {
    // Beside the executable that runs, never from the working folder or the environment: whoever
    // chooses the folder runs code in the web process.
    const auto executable = platform::own_executable_path();
    if (!executable) {
        std::fprintf(stderr, "[shell] web process extensions not loaded: the executable's path is unknown\n");
        return;
    }
    auto folder = web_extension_folder_beside(*executable);
    if (!folder) {
        std::fprintf(stderr, "[shell] web process extensions not loaded: %s\n", folder.error().c_str());
        return;
    }
    g_signal_connect_data(context, "initialize-web-extensions", G_CALLBACK(on_initialize),
                          new ExtensionSetup{folder->string(), stay_dumpable},
                          [](gpointer data, GClosure*) { delete static_cast<ExtensionSetup*>(data); },
                          GConnectFlags{});
}

}  // namespace brimel::shell
