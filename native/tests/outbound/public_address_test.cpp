// The address classifier behind link previews, at the edges of every range it refuses, and on
// the socket addresses libcurl hands over.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "outbound/public_address.hpp"

namespace brimel::outbound {
namespace {

struct Case {
    std::string address;
    bool is_public;
};

TEST(PublicAddress, EachRefusedRangeEndsWhereItShould) {
    const std::vector<Case> cases = {
        // 0.0.0.0/8
        {"0.0.0.0", false}, {"0.255.255.255", false}, {"1.0.0.0", true},
        // 10/8
        {"9.255.255.255", true}, {"10.0.0.0", false}, {"10.255.255.255", false}, {"11.0.0.0", true},
        // 100.64/10
        {"100.63.255.255", true}, {"100.64.0.0", false}, {"100.127.255.255", false}, {"100.128.0.0", true},
        // 127/8
        {"126.255.255.255", true}, {"127.0.0.0", false}, {"127.0.0.1", false}, {"127.255.255.255", false},
        {"128.0.0.0", true},
        // 169.254/16
        {"169.253.255.255", true}, {"169.254.0.0", false}, {"169.254.169.254", false}, {"169.254.255.255", false},
        {"169.255.0.0", true},
        // 172.16/12
        {"172.15.255.255", true}, {"172.16.0.0", false}, {"172.31.255.255", false}, {"172.32.0.0", true},
        // 192.168/16
        {"192.167.255.255", true}, {"192.168.0.0", false}, {"192.168.255.255", false}, {"192.169.0.0", true},
        {"8.8.8.8", true}, {"93.184.216.34", true}, {"255.255.255.254", true},
        // IPv6: the unspecified and loopback addresses alone, not their neighbours
        {"::", false}, {"::1", false}, {"::2", true},
        // fe80::/10
        {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true}, {"fe80::", false}, {"fe80::1", false},
        {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"fec0::", true},
        // fc00::/7
        {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true}, {"fc00::", false}, {"fd12:3456::1", false},
        {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, {"fe00::", true},
        {"2606:4700::1111", true}, {"2001:db8::1", true},
        // IPv4 mapped into IPv6 is judged as the IPv4 address
        {"::ffff:127.0.0.1", false}, {"::ffff:7f00:1", false}, {"::ffff:10.1.2.3", false},
        {"::ffff:0.0.0.0", false}, {"::ffff:100.64.0.1", false}, {"::ffff:169.254.1.1", false},
        {"::ffff:172.31.0.1", false}, {"::ffff:192.168.1.1", false}, {"::ffff:8.8.8.8", true},
        {"::ffff:172.32.0.1", true},
        // Not mapped: a public prefix in front of the same last 32 bits
        {"1::ffff:127.0.0.1", true},
        // Not a numeric address at all
        {"localhost", false}, {"", false}, {"127.0.0.1:80", false}, {"[::1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_public_address(c.address), c.is_public);
    }
}

TEST(PublicAddress, SocketAddressesAreJudgedAndNamedWithTheirPort) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(8080);
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr), 1);
    EXPECT_FALSE(is_public_address(reinterpret_cast<const sockaddr&>(v4)));
    EXPECT_EQ(endpoint_text(reinterpret_cast<const sockaddr&>(v4)), "127.0.0.1:8080");
    ASSERT_EQ(inet_pton(AF_INET, "93.184.216.34", &v4.sin_addr), 1);
    EXPECT_TRUE(is_public_address(reinterpret_cast<const sockaddr&>(v4)));

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:192.168.0.1", &v6.sin6_addr), 1);
    EXPECT_FALSE(is_public_address(reinterpret_cast<const sockaddr&>(v6)));
    EXPECT_EQ(endpoint_text(reinterpret_cast<const sockaddr&>(v6)), "[::ffff:192.168.0.1]:443");
    ASSERT_EQ(inet_pton(AF_INET6, "2606:4700::1111", &v6.sin6_addr), 1);
    EXPECT_TRUE(is_public_address(reinterpret_cast<const sockaddr&>(v6)));

    sockaddr unix_socket{};
    unix_socket.sa_family = AF_UNIX;
    EXPECT_FALSE(is_public_address(unix_socket));
}

}  // namespace
}  // namespace brimel::outbound
