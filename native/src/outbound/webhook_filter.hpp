// Which clips a webhook receives: the content types of its list, as its row reader reads them (a
// stored text that is no JSON array of texts reads as an empty list).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimel::outbound {

// An empty list admits every type but "secret"; a listed type is matched exactly. Secrets go only
// where "secret" is named, since every token the user copies would otherwise be posted to every
// catch-all webhook and kept in the delivery queue.
bool content_types_match(const std::vector<std::string>& content_types, std::string_view content_type);

}  // namespace brimel::outbound
