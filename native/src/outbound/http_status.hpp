// A reply status as error texts quote it.
#pragma once

#include <string>

namespace brimel::outbound {

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_with_reason(long code);

}  // namespace brimel::outbound
