// The data a bundle carries, as read from its payload: five lists of JSON values, any value
// allowed (the merge says what it does with each), and how the merge treats clips that exist.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace brimel::bundle {

struct BundlePayload {
    std::vector<SortedJson> clips;
    std::vector<SortedJson> projects;
    std::vector<SortedJson> vault_items;
    std::vector<SortedJson> rules;
    std::vector<SortedJson> webhooks;
};

enum class MergeStrategy { Skip, Replace, Newer };

// "skip", "replace" or "newer", exactly.
std::optional<MergeStrategy> parse_merge_strategy(std::string_view text);

}  // namespace brimel::bundle
