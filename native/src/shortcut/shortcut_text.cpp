/*
 * Brings stored and typed shortcuts to one form, so a stored "Sig" and a typed "/SIG" meet as
 * "sig".
 */
#include "shortcut/shortcut_text.hpp"

#include "util/text.hpp"

namespace brimel::shortcut {

namespace {

std::string_view drop_leading_slashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

std::optional<std::string> normalize_shortcut(const std::optional<std::string>& shortcut) {
    if (!shortcut) return std::nullopt;
    // Trimming comes first, since slashes behind white space would not count as leading: " //Sig "
    // gives "sig".
    const std::string lowered = unicode_lower(trim_white_space(*shortcut));
    // A view into `lowered`, hence the copy on return.
    const std::string_view rest = drop_leading_slashes(lowered);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::string shortcut_lookup_key(std::string_view typed) { return unicode_lower(drop_leading_slashes(typed)); }

}  // namespace brimel::shortcut
