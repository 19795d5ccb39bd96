#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/base64.hpp"

namespace brimel {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EveryLengthDecodesBackToItsBytes) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 70; ++n) {
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(base64_decode(text), bytes) << text;
        bytes.push_back(static_cast<uint8_t>(n * 37 + 251));
    }
}

TEST(Base64, AFaultyTextIsToldByItsFirstFault) {
    struct Case {
        std::string text;
        std::string error;  // empty: decodes to `decoded`
        std::string decoded;
    };
    const Case cases[] = {
        {"", "", ""},
        {"QQ==", "", "A"},
        {"QUI=", "", "AB"},
        {"QUJD", "", "ABC"},
        {"+/+/", "", "\xfb\xff\xbf"},
        // Symbols outside the standard alphabet, with the byte offset of the first one.
        {"QU!D", "bad symbol '!' at offset 2", ""},
        {"QUJD-_==", "bad symbol '-' at offset 4", ""},
        {"QUJD QQ==", "bad symbol 0x20 at offset 4", ""},
        {"QQ==\n", "bad symbol 0x0A at offset 4", ""},
        {"QUJ\xc3\xa9", "bad symbol 0xC3 at offset 3", ""},
        {std::string("QU\0D", 4), "bad symbol 0x00 at offset 2", ""},
        {"QUJ!QQ", "bad symbol '!' at offset 3", ""},  // the symbol is told before the length
        // Lengths that are not a whole number of four-symbol groups.
        {"Q", "bad length", ""},
        {"QQ", "bad length", ""},
        {"QQ=", "bad length", ""},
        {"QUJDQ", "bad length", ""},
        {"QQ===", "bad length", ""},
        // "=" anywhere but at the end of the last group.
        {"====", "bad padding", ""},
        {"Q===", "bad padding", ""},
        {"QQ=A", "bad padding", ""},
        {"QQ==QUJD", "bad padding", ""},
        {"Q=Q=", "bad padding", ""},
        // Bits set past the last byte: a second spelling of the same bytes.
        {"QR==", "bad symbol 'R' at offset 1", ""},
        {"QUJ=", "bad symbol 'J' at offset 2", ""},
        {"QUL=", "bad symbol 'L' at offset 2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = base64_decode(c.text);
        if (c.error.empty())
            EXPECT_EQ(decoded, bytes_of(c.decoded));
        else
            EXPECT_EQ(decoded ? std::string("decoded") : decoded.error(), c.error);
    }
}

}  // namespace
}  // namespace brimel
