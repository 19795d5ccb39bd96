// What the page may call of the shell itself: names beginning with "plugin:" are checked against
// the fixed grant of the window `main`; every other name is one of the program's own commands and
// goes to the dispatcher unchecked.
#pragma once

#include <span>
#include <string_view>

#include "util/result.hpp"

namespace brimel::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";
inline constexpr std::string_view kMainWindowLabel = "main";

bool is_plugin_operation(std::string_view name);

// Every granted operation key ("plugin:window|hide", …).
std::span<const std::string_view> granted_operations();

// Admitted when the key is granted, the caller is the program's own embedded page and the
// hosting window is `main`; otherwise the refusal text.
Status check_plugin_access(std::string_view operation, std::string_view window_label, bool from_own_page);

// The system opener's rule for "plugin:shell|open": mailto:, tel:, http:// or https:// followed by a
// word character, then anything.
bool opener_accepts(std::string_view url);

}  // namespace brimel::shell
