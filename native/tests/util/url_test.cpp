/*
 * Pins percent_encode as a byte-wise escape: the two-byte é becomes %C3%A9, and even the dot is
 * escaped, so ../x keeps no literal dots.
 */
#include <gtest/gtest.h>

#include "util/url.hpp"

namespace brimel {
namespace {

TEST(PercentEncode, OnlyLettersDigitsAndThreeMarksStayAsTheyAre) {
    EXPECT_EQ(percent_encode("abcXYZ019-_~"), "abcXYZ019-_~");
    EXPECT_EQ(percent_encode(""), "");
    EXPECT_EQ(percent_encode("a b/c?d=e&f#g%h+"), "a%20b%2Fc%3Fd%3De%26f%23g%25h%2B");
    EXPECT_EQ(percent_encode("../x"), "%2E%2E%2Fx");
    EXPECT_EQ(percent_encode("\xc3\xa9\n"), "%C3%A9%0A");
}

}  // namespace
}  // namespace brimel
