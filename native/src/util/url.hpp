// Values placed into a URL: every byte but letters, digits, "-", "_" and "~" as %XX, so that a
// value can never add a path segment, a query parameter or a fragment. "." is escaped too: a value
// ".." would otherwise be a dot segment, which the HTTP client resolves away.
#pragma once

#include <string>
#include <string_view>

namespace brimel {

std::string percent_encode(std::string_view value);

}  // namespace brimel
