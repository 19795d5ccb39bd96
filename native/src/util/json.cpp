#include "util/json.hpp"

namespace brimel {

std::string json_quote(const std::string& text) { return to_json_text(SortedJson(text)); }

}  // namespace brimel
