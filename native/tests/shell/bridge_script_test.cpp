/*
 * Checks the two texts that carry data to the page: the script that delivers an event and the
 * marked reply to a call. A delivery script is taken apart again by delivery_arguments, which
 * strips the fixed call around it and parses the rest as JSON, so data that broke out of its
 * literal would make the parse fail. Replies are compared byte for byte, including their leading
 * mark.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/bridge_script.hpp"

namespace brimel::shell {
namespace {

using nlohmann::json;

constexpr std::string_view kCallStart = "window.__BRIMEL__.__deliver(";
constexpr std::string_view kCallEnd = ");";

// The three arguments of the delivery call, read back as JSON: the script must be exactly one call
// whose arguments are pure JSON literals.
json delivery_arguments(const std::string& script) {
    EXPECT_TRUE(script.starts_with(kCallStart)) << script;
    EXPECT_TRUE(script.ends_with(kCallEnd)) << script;
    // What lies between the two ends, such as "x",null,[] in a script, becomes an array once
    // bracketed. An inner text like null); evil( is no JSON, so parse throws and the test fails.
    const std::string inner = script.substr(kCallStart.size(), script.size() - kCallStart.size() - kCallEnd.size());
    return json::parse("[" + inner + "]");
}

bool is_ascii(const std::string& s) {
    // Read as unsigned char: where plain char is signed, bytes from 0x80 up would be negative and
    // pass the comparison.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

TEST(EventDeliveryScript, PayloadsArriveUnchangedAndStayInert) {
    const std::vector<std::string> payloads = {
        "null",
        R"({"id":"a","content":"</script><script>alert(1)</script>"})",
        "{\"content\":\"line\xE2\x80\xA8separator\xE2\x80\xA9paragraph\"}",  // U+2028, U+2029
        R"({"content":"quotes \" and ' and backslash \\ and `ticks` ${x}"})",
        "{\"content\":\"caf\xC3\xA9 \xF0\x9F\x98\x80 \\u0000 <!-- -->\"}",
        R"([1,2.5,-3,true,false,{"nested":["</"]}])",
        R"("just a text")",
    };
    const std::vector<EventTarget> targets = {{1, 7}};
    for (const auto& payload : payloads) {
        const std::string script = event_delivery_script("clip-added", payload, targets);
        EXPECT_TRUE(is_ascii(script)) << script;
        // Inside an HTML script element "</script" ends the script even within a string. JSON can
        // escape these characters, so the parsed payload below still equals the original.
        EXPECT_EQ(script.find("</"), std::string::npos) << script;
        const json args = delivery_arguments(script);
        EXPECT_EQ(args[0], "clip-added");
        EXPECT_EQ(args[1], json::parse(payload)) << payload;
    }
}

TEST(EventDeliveryScript, TextThatIsNotJsonIsDeliveredAsNull) {
    // Pasted in unchecked, the second text would close the call and run its own code, and the
    // empty one would leave a gap between two commas. Null keeps three arguments in place.
    for (const std::string payload : {"", "1); alert(document.cookie); (", "{\"a\":", "undefined", "NaN", "[1,]"}) {
        const json args = delivery_arguments(event_delivery_script("clip-added", payload, {}));
        EXPECT_TRUE(args[1].is_null()) << payload;
    }
}

TEST(EventDeliveryScript, NameAndTargetsAreLiterals) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through floating point
    // would yield ...992 and fail the comparison.
    const std::vector<EventTarget> targets = {{1, 11}, {4, 2}, {9007199254740993, 3}};
    const std::string script = event_delivery_script("a\"); evil(); (\"</script>", "null", targets);
    EXPECT_EQ(script.find("</"), std::string::npos);
    const json args = delivery_arguments(script);
    EXPECT_EQ(args[0], "a\"); evil(); (\"</script>");
    EXPECT_EQ(args[2], json::parse("[[1,11],[4,2],[9007199254740993,3]]"));
    EXPECT_EQ(delivery_arguments(event_delivery_script("x", "null", {}))[2], json::array());
}

// The first byte tells value (1) from error (2), so the text after it is never needed to decide.
// Values pass through unchanged: an escaped é stays escaped and a raw one stays raw. In the last
// case C3 opens a two-byte sequence that 28 cannot continue, so the value turns into an error.
TEST(BridgeReplyText, ValuesAndErrorsAreMarkedAndBadTextBecomesAnError) {
    struct Case {
        Result<std::string> answer;
        std::string expected;
    };
    // A hex escape swallows all hex digits after it: text following a mark must not start with 0-9
    // or a-f in the same literal, or the mark becomes another byte.
    const std::vector<Case> cases = {
        {std::string(R"({"id":"a","content":"caf\u00e9"})"), "\x01{\"id\":\"a\",\"content\":\"caf\\u00e9\"}"},
        {std::string("null"), "\x01null"},
        {std::string("\"caf\xC3\xA9 \xF0\x9F\x98\x80\""), "\x01\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {fail("the vault is locked"), "\x02the vault is locked"},
        // An error whose own text looks like a value is still an error.
        {fail("\x01{}"), "\x02\x01{}"},
        {std::string("\"\xC3\x28\""), "\x02the answer is not valid UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge_reply_text(c.answer), c.expected);
}

}  // namespace
}  // namespace brimel::shell
