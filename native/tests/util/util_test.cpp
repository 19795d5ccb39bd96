/*
 * Checks the text, JSON and identifier helpers against fixed inputs and exact outputs. Most tests
 * walk a table of cases and stream the input into the failure message, so a broken row names
 * itself. UTF-8 boundaries run through the file: cutting may not split a character, and ill-formed
 * bytes are either replaced or refused depending on the helper. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace brimel {
namespace {

TEST(Uuid, IsLowerCaseHyphenatedVersion4AndUnique) {
    std::set<std::string> seen;
    // A repeated id would leave the set smaller than 1000, while ASSERT_TRUE ends the test at the
    // first malformed one.
    for (int i = 0; i < 1000; ++i) {
        std::string id = new_uuid_v4();
        ASSERT_TRUE(is_uuid_v4(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // Each rejected id breaks one rule only, so a failure here points at the check that was lost.
    EXPECT_FALSE(is_uuid_v4("6F9619FF-8B86-4011-B42D-00C04FC964FF"));  // upper case
    EXPECT_FALSE(is_uuid_v4("6f9619ff-8b86-1011-b42d-00c04fc964ff"));  // version 1
    EXPECT_FALSE(is_uuid_v4("6f9619ff8b864011b42d00c04fc964ff"));      // no hyphens
}

TEST(WhiteSpace, TrimAndSplitUseTheUnicodeProperty) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::vector<std::string> words;
    };
    // Trimming leaves inner runs alone, while splitting treats a run as one separator and yields
    // no empty words. The non-ASCII spaces take two or three bytes in UTF-8, so a byte-by-byte
    // isspace test would not pass these rows.
    const std::vector<Case> cases = {
        {"", "", {}},
        {" \t\n\v\f\r ", "", {}},
        {"hello", "hello", {"hello"}},
        {"  hello   world  ", "hello   world", {"hello", "world"}},
        {"\u00a0caf\u00e9\u3000th\u00e9\u2028", "caf\u00e9\u3000th\u00e9", {"caf\u00e9", "th\u00e9"}},
        {"a\u0085b\u1680c\u2000d\u200ae\u2029f\u202fg\u205fh", "a\u0085b\u1680c\u2000d\u200ae\u2029f\u202fg\u205fh",
         {"a", "b", "c", "d", "e", "f", "g", "h"}},
        // Zero-width space and the byte-order mark are not white space.
        {"x\u200by\ufeff", "x\u200by\ufeff", {"x\u200by\ufeff"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
        auto words = split_white_space(c.text);
        // Copying the pieces into strings lets them be compared with the expected words whatever
        // element type the split returns.
        std::vector<std::string> got(words.begin(), words.end());
        EXPECT_EQ(got, c.words) << c.text;
    }
}

TEST(Utf8Prefix, CutsAtTheLastCharacterBoundaryWithinTheLimit) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The limit counts bytes, not characters. With two € and a limit of 4, the cut falls inside
    // the second one, so the result backs up to byte 3.
    const std::vector<Case> cases = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"hello", 3, "hel"},
        {"hello", 0, ""},
        {"caf\u00e9", 4, "caf"},             // é is two bytes: 3 + 2 > 4
        {"caf\u00e9", 5, "caf\u00e9"},
        {"\u20ac\u20ac", 4, "\u20ac"},        // € is three bytes
        {"\U0001F600x", 3, ""},               // a four-byte emoji never splits
        {"\U0001F600x", 4, "\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(Utf8, ValidityCheck) {
    EXPECT_TRUE(is_valid_utf8("plain"));
    // U+FFFD is itself a valid character, so text that was already repaired must pass.
    EXPECT_TRUE(is_valid_utf8("caf\u00e9 \U0001F600 \ufffd"));
    EXPECT_FALSE(is_valid_utf8("\xff"));
    EXPECT_FALSE(is_valid_utf8("caf\xc3"));          // truncated sequence
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));         // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));     // surrogate
}

TEST(CutForError, KeepsTheFirst200CharactersOnACharacterBoundary) {
    const std::string ascii200(200, 'a');
    EXPECT_EQ(cut_for_error(""), "");
    EXPECT_EQ(cut_for_error(ascii200), ascii200);
    // The ellipsis comes on top of the 200 kept characters and appears only when something was
    // cut; exactly 200 come back unchanged.
    EXPECT_EQ(cut_for_error(ascii200 + "b"), ascii200 + "\u2026");
    std::string euros;
    // 201 characters make 603 bytes, so a limit counted in bytes would cut far too early and fail
    // the next check.
    for (int i = 0; i < 201; ++i) euros += "\u20ac";
    const std::string cut = cut_for_error(euros);
    EXPECT_EQ(cut, euros.substr(0, 600) + "\u2026");  // 200 characters of three bytes each
    EXPECT_TRUE(is_valid_utf8(cut));
    // Ten million bytes shrink to 203: 200 letters and the three-byte ellipsis.
    EXPECT_EQ(cut_for_error(std::string(10'000'000, 'x')).size(), 200 + std::string("\u2026").size());
}

TEST(LoneSurrogates, BecomeTheReplacementCharacterWhilePairsAndOtherEscapesStay) {
    struct Case {
        std::string json;
        std::string expected;
    };
    // The function works on raw JSON text, reading escapes from left to right. In D83D D83D DE00
    // the first unit is followed by another high one and is replaced, while the second pairs with
    // DE00 and stays. A doubled backslash is consumed as one escape, so the ud800 after it is
    // plain text.
    const std::vector<Case> cases = {
        {R"({"a":"\ud800"})", R"({"a":"\ufffd"})"},
        {R"({"a":"x\uDBFFy"})", R"({"a":"x\ufffdy"})"},
        {R"({"a":"\udc00"})", R"({"a":"\ufffd"})"},                         // a low one alone
        {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},           // a pair stays
        {R"({"a":"\ud83d\ud83d\ude00"})", R"({"a":"\ufffd\ud83d\ude00"})"},
        {R"({"a":"\ude00\ud83d"})", R"({"a":"\ufffd\ufffd"})"},           // the wrong order
        {R"({"a":"\ud800\n"})", R"({"a":"\ufffd\n"})"},
        {R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},                     // an escaped backslash
        {R"({"a":"\"\ud800"})", R"({"a":"\"\ufffd"})"},                   // an escaped quote
        {R"({"\ud800":1})", R"({"\ufffd":1})"},                             // keys are strings too
        {R"({"a":"\u00e9\u20ac"})", R"({"a":"\u00e9\u20ac"})"},
        {R"({"a":"\ud8"})", R"({"a":"\ud8"})"},                             // malformed: the parser's
        {R"({"a":"\ud800)", R"({"a":"\ufffd)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_lone_surrogates(c.json), c.expected) << c.json;
    // Replacement has to come before parsing, so that the parser meets only an escape it can
    // decode.
    const auto parsed = SortedJson::parse(replace_lone_surrogates(R"({"a":"x\ud800y"})"));
    EXPECT_EQ(parsed["a"].get<std::string>(), "x\ufffdy");
}

// Both objects receive zeta before alpha, so the differing output comes from the type alone. The
// last literal is split after its hex escape because b is a hex digit and would be read as part of
// it.
TEST(JsonOrders, RecordsKeepFieldOrderAssembledObjectsSortKeys) {
    OrderedJson record = OrderedJson::object();
    record["zeta"] = 1;
    record["alpha"] = 2;
    SortedJson assembled = SortedJson::object();
    assembled["zeta"] = 1;
    assembled["alpha"] = 2;
    EXPECT_EQ(to_json_text(record), R"({"zeta":1,"alpha":2})");
    EXPECT_EQ(to_json_text(assembled), R"({"alpha":2,"zeta":1})");
    // Invalid UTF-8 in a stored text must not fail the whole answer.
    EXPECT_EQ(json_quote("a\xff" "b"), "\"a\xef\xbf\xbd" "b\"");
}

TEST(JsonOrders, AppendedStringsAreJsonQuotesOwnTextOrRefuseInvalidUtf8) {
    std::string every_control;
    // Covers the 32 control characters from 0 to 0x1f, NUL included, since += with a char does not
    // stop at it.
    for (char c = 0; c < 0x20; ++c) every_control += c;
    // The explicit length of 10 keeps the text after the embedded NUL, which a plain literal would
    // lose.
    const std::vector<std::string> valid = {
        "", "plain", every_control, "\"quoted\" \\ back/slash </script>", "\x7f del",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd", std::string("nul\0inside", 10),
    };
    for (const auto& text : valid) {
        // A non-empty start shows that the function appends and leaves earlier output in place.
        std::string out = "prefix,";
        ASSERT_TRUE(append_json_string(out, text)) << text;
        EXPECT_EQ(out, "prefix," + json_quote(text)) << text;
    }
    // Unlike json_quote, which substitutes U+FFFD, the appending form reports ill-formed input by
    // returning false, so callers must check the result.
    const std::vector<std::string> invalid = {
        "\xff", "a\x80", "cut \xc3", "\xc0\x80 overlong", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 beyond",
        "\xe2\x82 short then ascii",
    };
    // Only the return value is checked, so nothing here promises what out holds after a refusal.
    for (const auto& text : invalid) {
        std::string out;
        EXPECT_FALSE(append_json_string(out, text)) << text;
    }
}

}  // namespace
}  // namespace brimel
