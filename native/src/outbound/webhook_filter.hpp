// Which clips a webhook receives: its content_types column, a JSON array of content types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimel::outbound {

// The list the text holds, or none when it is not a JSON array of texts.
std::optional<std::vector<std::string>> read_content_type_list(std::string_view text);

// An unreadable or empty list admits every type but "secret"; a listed type is matched exactly.
// Secrets go only where "secret" is named, since every token the user copies would otherwise be
// posted to every catch-all webhook and kept in the delivery queue.
bool content_types_match(std::string_view types_text, std::string_view content_type);

}  // namespace brimel::outbound
