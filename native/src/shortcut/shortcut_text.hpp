// The stored form of a snippet shortcut and the key a typed shortcut is looked up by: full
// Unicode lower-casing (ICU, root locale) with the leading slashes of the typed form dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brimel {

// Full Unicode lower-casing in the root locale: one character may become several, and a capital
// sigma at the end of a word becomes the final sigma.
std::string unicode_lower(std::string_view text);

// Trimmed of Unicode white space, lower-cased, leading slashes dropped; nothing left is absent.
std::optional<std::string> normalize_shortcut(const std::optional<std::string>& shortcut);

// A typed shortcut as the lookup meets it: leading slashes dropped, the rest lower-cased. Unlike
// normalize_shortcut it trims nothing, so white space around the typed text still counts.
std::string shortcut_lookup_key(std::string_view typed);

}  // namespace brimel
