// The web process extension that makes the web process as unreadable as the main process: no core
// file, no same-user debugger or /proc/PID/mem reader. The page holds the passwords it types and
// fetches for a while, and this process runs before any page is loaded.
//
// Its user data is a boolean, true only when the program runs in test mode and its tests read this
// process's memory; anything else, or nothing, makes the process undumpable.
#include <sys/prctl.h>

#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                                const GVariant* user_data) {
    auto* data = const_cast<GVariant*>(user_data);
    const bool stay_dumpable =
        data && g_variant_is_of_type(data, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(data);
    if (!stay_dumpable) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
