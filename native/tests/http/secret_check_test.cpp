/*
 * Checks the two steps that compare a header with a stored secret: the header is first reduced to
 * the text it presents, then that text is matched against the stored one. A missing header and one
 * with a byte outside the accepted set both become the empty string, and the match refuses an
 * empty stored secret, so neither can succeed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/secret_check.hpp"

namespace brimel::http {
namespace {

using namespace std::string_literals;

TEST(PresentedSecret, OnlyTabAndVisibleAsciiCount) {
    // One bad byte empties the whole value instead of being dropped. The s suffix on the last case
    // keeps the text after the NUL, which a plain literal would lose.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, ""},
        {"", ""},
        {"s3cr3t", "s3cr3t"},
        {" \t~!", " \t~!"},
        {"s3cr3t\x80", ""},
        {"caf\u00e9", ""},
        {"a\nb", ""},
        {"a\x7f", ""},
        {"a\0b"s, ""},
    };
    for (const auto& [header, presented] : cases) {
        const std::optional<std::string_view> value = header ? std::optional<std::string_view>(*header) : std::nullopt;
        EXPECT_EQ(presented_secret(value), presented) << testing::PrintToString(header);
    }
}

TEST(SecretMatches, OnlyTheStoredSecretExactly) {
    struct Case {
        const char* name;
        std::optional<std::string> header;
        std::string expected;
        bool matches;
    };
    // Both steps run together here: the header with the byte 0x80 starts with the right secret,
    // yet it is presented as "" and so does not match.
    const std::vector<Case> cases = {
        {"no secret stored, empty presented", "", "", false},
        {"no secret stored, none presented", std::nullopt, "", false},
        {"no secret stored, something presented", "abc", "", false},
        {"the right secret", "0123456789abcdef", "0123456789abcdef", true},
        {"the right secret and a byte 0x80", "0123456789abcdef\x80", "0123456789abcdef", false},
        {"a secret holding a TAB", "ab\tcd", "ab\tcd", true},
        {"a TAB where a blank is", "ab\tcd", "ab cd", false},
        {"last byte differs", "0123456789abcdee", "0123456789abcdef", false},
        {"one byte longer", "0123456789abcdefg", "0123456789abcdef", false},
        {"one byte shorter", "0123456789abcde", "0123456789abcdef", false},
        {"none presented", std::nullopt, "0123456789abcdef", false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
        EXPECT_EQ(secret_matches(presented_secret(header), c.expected), c.matches) << c.name;
    }
}

}  // namespace
}  // namespace brimel::http
