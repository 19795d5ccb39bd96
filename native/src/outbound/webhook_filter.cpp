#include "outbound/webhook_filter.hpp"

#include <algorithm>

#include "util/json.hpp"

namespace brimel::outbound {

std::optional<std::vector<std::string>> read_content_type_list(std::string_view text) {
    const auto parsed = SortedJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& element : parsed) {
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

bool content_types_match(std::string_view types_text, std::string_view content_type) {
    const auto list = read_content_type_list(types_text);
    const bool named = list && std::find(list->begin(), list->end(), content_type) != list->end();
    if (content_type == "secret") return named;
    return !list || list->empty() || named;
}

}  // namespace brimel::outbound
