// Media type values (a Content-Type header, a clipboard target such as "text/plain;charset=utf-8"):
// the type itself and its charset parameter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brimel {

// The type and subtype before any parameter, trimmed and in lower case ("text/plain").
std::string media_type_essence(std::string_view value);

// The `charset` parameter: its name in any ASCII case, its value bare or quoted. None when absent
// or empty.
std::optional<std::string> charset_of(std::string_view value);

}  // namespace brimel
