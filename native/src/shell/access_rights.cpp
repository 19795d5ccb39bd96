/*
 * Decides what the page may ask of the shell, by exact lookup in a fixed table and without any
 * state that changes. A caller first uses the prefix test to tell shell operations from other
 * names, then has the operation checked against page origin, window and table. The rule for
 * addresses to open is separate: the access check sees only the operation's name, so a grant of
 * the open operation says nothing about the address passed with it.
 */
#include "shell/access_rights.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>

namespace brimel::shell {
namespace {

// The grant of the page in the window `main`, one key per operation, in byte order so that a
// check is a binary search. Everything not listed is refused.
constexpr std::array<std::string_view, 109> kGranted = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:global-shortcut|is_registered",
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|unregister",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:shell|open",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

// The binary search could miss a listed key if the order were broken, so a misplaced entry stops
// the build. A key sorts before its own extensions: "plugin:tray|set_icon" precedes
// "plugin:tray|set_icon_as_template". An array size larger than the list fails here too, since the
// empty keys left at the end sort below the last entry.
static_assert(std::is_sorted(kGranted.begin(), kGranted.end()));
// Comparing neighbours is enough, because sorting puts equal keys side by side.
static_assert(std::adjacent_find(kGranted.begin(), kGranted.end()) == kGranted.end());

// The whole key must match, case included; a prefix such as "plugin:window" is not granted.
bool is_granted(std::string_view operation) {
    return std::binary_search(kGranted.begin(), kGranted.end(), operation);
}

}  // namespace

// The comparison is case-sensitive and looks at the prefix alone, so an unknown operation still
// counts as one and is left for check_plugin_access to refuse.
bool is_plugin_operation(std::string_view name) { return name.starts_with(kPluginPrefix); }

// The span refers to the static table, so it stays valid for the life of the program, and its keys
// come in sorted order.
std::span<const std::string_view> granted_operations() { return kGranted; }

Status check_plugin_access(std::string_view operation, std::string_view window_label, bool from_own_page) {
    // The origin is tested first, so a foreign page gets the same refusal whether or not the
    // operation is granted.
    if (!from_own_page) return fail(std::string(operation) + " not allowed from this page");
    // A wrong window and an unlisted key share one text: "plugin:window|close" from `main` gives
    // "plugin:window|close not allowed on window main".
    if (window_label != kMainWindowLabel || !is_granted(operation)) {
        return fail(std::string(operation) + " not allowed on window " + std::string(window_label));
    }
    return {};
}

bool opener_accepts(std::string_view url) {
    // RE2's \w is the ASCII word class, as the rule means it.
    static const RE2 kRule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    // The ^ ties the match to the start, though the call itself is a partial match. At least two
    // characters must follow the scheme, the first a word character: "tel:5" is refused, because
    // \w+ takes the 5 and leaves nothing for .+, while "tel:55" passes. Schemes are matched in
    // lower case only.
    return RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), kRule);
}

}  // namespace brimel::shell
