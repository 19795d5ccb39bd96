// Accelerator texts of the global shortcut ("Control+Shift+Space"): modifier names, then one key
// name, joined by "+". Parsed here into modifiers and the X keysym name of the key, so the X11
// backend only looks the keysym up on the keyboard.
#pragma once

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::shortcut {

enum AcceleratorModifier : unsigned {
    kModControl = 1u << 0,
    kModAlt = 1u << 1,
    kModShift = 1u << 2,
    kModSuper = 1u << 3,
};

struct Accelerator {
    unsigned modifiers = 0;  // AcceleratorModifier bits
    std::string keysym;      // an X keysym name: "space", "a", "F5", "slash", "U00E9", …
    bool operator==(const Accelerator&) const = default;
};

// Names are matched without regard to letter case; blanks around a name are ignored. A key after
// the modifiers may itself be "+" ("Control++"). Every text the settings page records parses.
Result<Accelerator> parse_accelerator(std::string_view text);

// The X keysym name for one key name ("Space" → "space", "KeyA" → "a", "PageUp" → "Prior"); empty
// when the name is no key.
std::string keysym_name_for_key(std::string_view key);

}  // namespace brimel::shortcut
