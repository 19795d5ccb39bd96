// User rules: the one pattern dialect that validates a new rule and matches stored ones (RE2,
// linear time, with Unicode digit, word and space classes and bounded size).
#pragma once

#include <re2/re2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::rules {

// A pattern whose groups nest deeper than this does not compile.
inline constexpr int kMaxRulePatternNesting = 250;
// RE2's memory budget for one compiled pattern (its programs and their match caches).
inline constexpr int64_t kMaxRulePatternBytes = 10 * 1024 * 1024;

// Compiles a rule pattern: case-sensitive unless (?i), the dot stops at a line feed unless (?s),
// ^ and $ mean the ends of the whole text unless (?m), and \d \w \s (with \D \W \S, also inside
// brackets) are the Unicode classes. The error is RE2's own text (or the nesting limit's).
Result<std::unique_ptr<const RE2>> compile_rule_pattern(std::string_view pattern);

// True when the compiled pattern matches anywhere in `content`.
bool rule_pattern_matches(const RE2& pattern, std::string_view content);

}  // namespace brimel::rules
