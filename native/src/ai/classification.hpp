// What the AI classification of a clip answers: the model's free-text reply read into a content
// type, up to four tags and a suggested project, and that result written back as JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::ai {

struct Classification {
    std::string content_type;  // always one of "url", "text", "code", "json", "email", "credential"
    std::vector<std::string> tags;  // 0..4 items, lower-cased, in the order of the reply
    std::optional<std::string> suggested_project;
};

// The one JSON object in a model's reply, which may be wrapped in code fences or prose: from the
// first "{" to the last "}" after fences and white space are stripped from the ends. An unknown
// or absent content type becomes "text"; tags that are not texts are skipped, the rest are
// lower-cased (full Unicode mapping) and cut to four; the project is taken as written. Errors:
// "No JSON object found in AI response", "Unclosed JSON object in AI response", or
// "JSON parse error: <reader's text> — raw: <object text>" for an object that cannot be read
// (bad JSON, a known member of the wrong type or given twice).
Result<Classification> parse_classification(std::string_view reply);

// {"content_type":…,"tags":[…],"suggested_project":…|null}, compact, members in this order.
std::string classification_json(const Classification& c);

}  // namespace brimel::ai
