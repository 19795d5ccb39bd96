// Where the web view may go: only within our own page's origin. An http(s) link the user follows
// goes to the system's default handler instead; everything else (a dropped file, another scheme,
// a new window, a script sending the page elsewhere) is refused.
#pragma once

#include <string_view>

namespace brimel::shell {

enum class NavigationVerdict { Allow, OpenExternally, Refuse };

struct NavigationRequest {
    std::string_view address;
    bool new_window = false;   // window.open, a link with a target of its own
    bool link_clicked = false; // the user followed a link
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace brimel::shell
