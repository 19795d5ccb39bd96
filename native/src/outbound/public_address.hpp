// Which addresses a request to "anywhere on the web" may connect to: none of the machine's own,
// its link's or a private network's, so that a page's address cannot reach a local service.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace brimel::outbound {

// False for "this network" (0/8), private (10/8, 172.16/12, 192.168/16), shared (100.64/10),
// loopback (127/8) and link-local (169.254/16) IPv4 addresses; for the unspecified and loopback
// IPv6 addresses, link-local (fe80::/10) and unique-local (fc00::/7) ones; for an IPv4 address
// mapped into IPv6 as for that IPv4 address; and for any other family.
bool is_public_address(const sockaddr& address);

// The same for a numeric address written as text; false for text that is none.
bool is_public_address(std::string_view numeric);

// "a.b.c.d:port" or "[v6]:port", the way a connection's far end is named in texts and settings.
std::string endpoint_text(const sockaddr& address);

}  // namespace brimel::outbound
