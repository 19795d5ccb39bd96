// Reply bodies decoded by the charset their Content-Type names: the web's latin-1 and UTF-8
// labels, names that ICU resolves, unknown labels, and bytes that do not decode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outbound/reply_charset.hpp"

namespace brimel::outbound {
namespace {

TEST(DecodeReplyBody, LatinOneAndAsciiLabelsMeanWindows1252) {
    // The five bytes that windows-1252 leaves unassigned stay C1 controls.
    const std::string bytes = "caf\xE9 \x80 \x93q\x94 \x9F \x81\x8D\x8F\x90\x9D";
    const std::string text = "caf\u00e9 \u20ac \u201cq\u201d \u0178 \u0081\u008d\u008f\u0090\u009d";
    for (const std::string label :
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
          "x-cp1252", "ISO-8859-1", " Latin1\t", "US-ASCII", "\nWindows-1252 "}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(decode_reply_body(bytes, label), text);
    }
}

TEST(DecodeReplyBody, UnknownAndUtf8LabelsReadUtf8WithReplacementCharacters) {
    const std::string valid = "caf\u00e9 \u20ac \U0001F600 \ufffd";
    for (const std::string label :
         {"", "utf-8", "UTF-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8", " utf-8 ", "no-such-charset", "x"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(decode_reply_body(valid, label), valid);
        EXPECT_EQ(decode_reply_body("caf\xE9 \x80", label), "caf\ufffd \ufffd");
    }
    struct Case {
        std::string name;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a lead byte alone", "a\xC3", "a\ufffd"},
        {"a cut three-byte sequence is one", "a\xE2\x82" "b", "a\ufffd" "b"},
        {"a stray continuation byte", "\x80\x80", "\ufffd\ufffd"},
        {"an overlong form", "\xC0\xAF", "\ufffd\ufffd"},
        {"a surrogate", "\xED\xA0\x80", "\ufffd\ufffd\ufffd"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},
        {"a cut four-byte sequence before ASCII", "\xF0\x9F\x98(", "\ufffd("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_reply_body(c.bytes, "utf-8"), c.text);
    }
}

TEST(DecodeReplyBody, OtherNamesGoToIcu) {
    struct Case {
        std::string label;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"iso-8859-15", "\xA4", "\u20ac"},  // not windows-1252's currency sign
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"shift_jis", "\x82\xA0", "\u3042"},
        {"shift_jis", "a\x82", "a\ufffd"},
        {"utf-16le", std::string("h\0i\0", 4), "hi"},
        {"utf-16le", std::string("\x00\xD8" "a\0", 4), "\ufffda"},  // a lone surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.text);
        EXPECT_EQ(decode_reply_body(c.bytes, c.label), c.text);
    }
}

TEST(DecodeReplyBody, AWholeLargeBodyGrowsPastItsOwnSize) {
    // Every byte doubles in UTF-8.
    const std::string bytes(3 << 20, '\xE9');
    const std::string text = decode_reply_body(bytes, "latin1");
    ASSERT_EQ(text.size(), bytes.size() * 2);
    EXPECT_EQ(text.find_first_not_of("\xC3\xA9"), std::string::npos);
    EXPECT_EQ(text.substr(0, 4), "\u00e9\u00e9");
}

}  // namespace
}  // namespace brimel::outbound
