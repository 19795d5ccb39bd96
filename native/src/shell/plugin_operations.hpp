// The shell's own operations that the page reaches with "plugin:" names: the access check, then
// the four operations the page uses (event listen and unlisten, window hide, shell open). Other
// granted operations answer that this shell does not support them.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_listeners.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::shell {

// What the operations need of the desktop; called on the main thread.
class ShellOperations {
public:
    virtual ~ShellOperations() = default;
    // Hides the window with that label; an unknown label is an error.
    virtual Status hide_window(std::string_view label) = 0;
    // Hands an address that passed the opener's rule to the system's default handler.
    virtual Status open_external(const std::string& address) = 0;
};

// Who made the call: the label of the window hosting the page and whether the page is the
// program's own (served from our scheme).
struct PageCaller {
    std::string_view window_label;
    bool own_page = false;
};

// Answers the JSON text of the operation's value (null for operations without one) or the error
// text the page's call rejects with.
Result<std::string> run_plugin_operation(std::string_view name, const SortedJson& args, const PageCaller& caller,
                                         PageListeners& listeners, ShellOperations& ops);

}  // namespace brimel::shell
