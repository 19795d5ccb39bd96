/*
 * Decides whether an address lies outside the local and private ranges, and names endpoints as
 * text. Both overloads reduce their input to raw bytes in network order and hand them to the same
 * IPv4 or IPv6 test, so a socket address and its written form get the same answer. What is neither
 * family is refused.
 */
#include "outbound/public_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace brimel::outbound {

namespace {

// The masks keep the prefix bits of the second byte: 172.20.x.x gives 20 & 0xf0 = 16 and is
// refused, 172.32.x.x gives 32 and passes; 100.127.x.x gives 64 and is refused, 100.128.x.x gives
// 128 and passes.
bool is_public_v4(const uint8_t* a) {
    return !(a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 100 && (a[1] & 0xc0) == 64) ||
             (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168));
}

bool is_public_v6(const uint8_t* a) {
    const bool zero_to_ten = std::all_of(a, a + 10, [](uint8_t b) { return b == 0; });
    if (zero_to_ten && a[10] == 0xff && a[11] == 0xff) return is_public_v4(a + 12);
    const bool zero_to_fifteen = zero_to_ten && a[10] == 0 && a[11] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0;
    if (zero_to_fifteen && a[15] <= 1) return false;  // :: and ::1
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;
    // The mask drops the lowest bit, so a first byte of 0xfc or 0xfd is refused.
    return (a[0] & 0xfe) != 0xfc;
}

}  // namespace

bool is_public_address(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return is_public_v4(reinterpret_cast<const uint8_t*>(&v4.sin_addr));
    }
    if (address.sa_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        return is_public_v6(v6.sin6_addr.s6_addr);
    }
    return false;
}

bool is_public_address(std::string_view numeric) {
    // inet_pton needs a terminating NUL, which a string_view does not promise.
    const std::string text(numeric);
    std::array<uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return is_public_v4(bytes.data());
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return is_public_v6(bytes.data());
    return false;
}

std::string endpoint_text(const sockaddr& address) {
    char host[INET6_ADDRSTRLEN] = {0};
    if (address.sa_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    if (address.sa_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        // The brackets keep the address's own colons apart from the one before the port.
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    return "an address of family " + std::to_string(address.sa_family);
}

}  // namespace brimel::outbound
