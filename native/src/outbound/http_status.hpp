// A reply status as error texts quote it.
#pragma once

#include <string>

#include "outbound/http_client.hpp"

namespace brimel::outbound {

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_with_reason(long code);

// " (redirect to LOCATION not followed)" for a 3xx that names a Location, else nothing: a posted
// body follows no redirect, so a failure tells where the receiver has moved.
std::string unfollowed_redirect_note(const HttpResponse& reply);

}  // namespace brimel::outbound
