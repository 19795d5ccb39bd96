// The stored form of a snippet shortcut and the key a typed shortcut is looked up by: full
// Unicode lower-casing (util/text's unicode_lower) with the leading slashes of the typed form
// dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brimel::shortcut {

// Trimmed of Unicode white space, lower-cased, leading slashes dropped; nothing left is absent.
std::optional<std::string> normalize_shortcut(const std::optional<std::string>& shortcut);

// A typed shortcut as the lookup meets it: leading slashes dropped, the rest lower-cased. Unlike
// normalize_shortcut it trims nothing, so white space around the typed text still counts.
std::string shortcut_lookup_key(std::string_view typed);

}  // namespace brimel::shortcut
