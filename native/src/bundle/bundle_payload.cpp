/*
 * Turns a strategy name into its enum value, case-sensitively; any other text, such as "Skip",
 * gives nullopt.
 */
#include "bundle/bundle_payload.hpp"

namespace brimel::bundle {

std::optional<MergeStrategy> parse_merge_strategy(std::string_view text) {
    if (text == "skip") return MergeStrategy::Skip;
    if (text == "replace") return MergeStrategy::Replace;
    if (text == "newer") return MergeStrategy::Newer;
    return std::nullopt;
}

}  // namespace brimel::bundle
