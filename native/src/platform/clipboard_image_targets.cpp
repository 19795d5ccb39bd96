/*
 * Picks an image target in two passes over the owner's list, so PNG wins wherever it stands and
 * otherwise the owner's order decides, not that of `loadable`.
 */
#include "platform/clipboard_image_targets.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace brimel::platform {

std::optional<std::string> choose_image_target(const std::vector<std::string>& targets,
                                               const std::vector<std::string>& loadable) {
    auto is = [](const std::string& target, const std::string& type) {
        return ascii_lower(target) == ascii_lower(type);
    };
    // PNG is taken without a look at `loadable`, and the owner's own spelling is returned.
    for (const auto& target : targets)
        if (is(target, "image/png")) return target;
    for (const auto& target : targets) {
        if (!ascii_lower(target).starts_with("image/")) continue;
        if (std::ranges::any_of(loadable, [&](const std::string& type) { return is(target, type); })) return target;
    }
    return std::nullopt;
}

}  // namespace brimel::platform
