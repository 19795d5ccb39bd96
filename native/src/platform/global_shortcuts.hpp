// System-wide keyboard shortcuts. Every registered shortcut reports its press to the one
// quick-paste handler given to the backend when it is made.
#pragma once

#include <string>

#include "util/result.hpp"

namespace brimel::platform {

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Removes every shortcut the program registered.
    virtual Status unregister_all() = 0;
    // Parses the accelerator ("Control+Shift+Space") and grabs it; parse errors are failures too.
    virtual Status register_shortcut(const std::string& accelerator) = 0;
};

// The headless program: no display to grab keys on.
class NoGlobalShortcuts : public GlobalShortcuts {
public:
    Status unregister_all() override { return {}; }
    Status register_shortcut(const std::string&) override { return fail("no display to register global shortcuts on"); }
};

}  // namespace brimel::platform
