/*
 * Checks how an HTTP request target goes from raw text to usable values. The target is cut into
 * path and query first and percent-decoded afterwards, so an escaped delimiter such as %3F or %2F
 * stays data. The decoders run through two table helpers, one for accepted input and one for
 * refusals, while the splitters and the search limit are compared directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "http/request_target.hpp"

namespace brimel::http {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Refusals = std::vector<std::pair<std::string, std::string>>;  // raw text, error

// A refusal ends this helper at once, since *got needs a value; a wrong value only fails the test
// and the loop goes on.
template <class Decode, class Value>
void expect_decoded(Decode decode, const std::vector<std::pair<std::string, Value>>& cases) {
    for (const auto& [raw, value] : cases) {
        const auto got = decode(raw);
        ASSERT_TRUE(got.has_value()) << raw << ": " << got.error();
        EXPECT_EQ(*got, value) << raw;
    }
}

// The whole error text is compared, so rewording a message in a decoder breaks these tables.
template <class Decode>
void expect_refused(Decode decode, const Refusals& cases) {
    for (const auto& [raw, error] : cases) {
        const auto got = decode(raw);
        ASSERT_FALSE(got.has_value()) << raw << " decoded as " << testing::PrintToString(*got);
        EXPECT_EQ(got.error(), error) << raw;
    }
}

TEST(SplitTarget, AtTheFirstQuestionMark) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/clips", "/clips", ""},
        {"/clips?", "/clips", ""},
        {"/search?q=a&limit=5", "/search", "q=a&limit=5"},
        {"/a%3Fb?q=x?y", "/a%3Fb", "q=x?y"},
        {"?q", "", "q"},
        {"", "", ""},
    };
    for (const auto& [target, path, query] : cases) {
        const RequestTarget got = split_target(target);
        EXPECT_EQ(got.raw_path, path) << target;
        EXPECT_EQ(got.raw_query, query) << target;
    }
}

TEST(RawSegments, BetweenTheSlashesKeepingEmptyOnes) {
    // Each slash opens a segment: "//x//" gives "", "x", "", "". Without a leading slash there are
    // no segments at all, unlike "/" with its single empty one.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/", {""}},
        {"/clips", {"clips"}},
        {"/clips/", {"clips", ""}},
        {"/clips/a%2Fb/tags", {"clips", "a%2Fb", "tags"}},
        {"//x//", {"", "x", "", ""}},
        {"clips/a", {}},
        {"", {}},
    };
    for (const auto& [path, segments] : cases) EXPECT_EQ(raw_segments(path), segments) << path;
}

TEST(DecodePathSegment, PercentEscapesOnly) {
    expect_decoded(decode_path_segment, std::vector<std::pair<std::string, std::string>>{
        {"abc", "abc"},
        {"", ""},
        {"a%2Fb", "a/b"},
        {"%2f%3F%25", "/?%"},
        {"a+b", "a+b"},
        {"%2B", "+"},
        {"caf%C3%A9", "caf\u00e9"},
        {"caf\u00e9", "caf\u00e9"},
        {"%00", std::string(1, '\0')},
    });
    // Both characters after the percent sign must be hex digits; a sign or a blank, which many
    // number parsers let through, is refused. UTF-8 is judged on the decoded bytes: %C3%28 is good
    // hex, but 28 cannot follow C3.
    expect_refused(decode_path_segment, {
        {"%zz", "invalid percent-encoding"},
        {"%E", "invalid percent-encoding"},
        {"a%", "invalid percent-encoding"},
        {"%+1", "invalid percent-encoding"},
        {"%-1", "invalid percent-encoding"},
        {"% 1", "invalid percent-encoding"},
        {"%C3%28", "invalid UTF-8 in the path segment"},
        {"%FF", "invalid UTF-8 in the path segment"},
        {"a\xff", "invalid UTF-8 in the path segment"},
    });
}

TEST(DecodeQuery, FormDecodedPairsInOrder) {
    // Pairs are cut at & and at the first = before decoding, so %26 and %3D end up inside a value
    // or a name. Empty pieces vanish, and repeated names stay in order.
    expect_decoded(decode_query, std::vector<std::pair<std::string, Pairs>>{
        {"q=a+b%20c&limit=5&q=last", {{"q", "a b c"}, {"limit", "5"}, {"q", "last"}}},
        {"q", {{"q", ""}}},
        {"q=", {{"q", ""}}},
        {"=v", {{"", "v"}}},
        {"&&", {}},
        {"", {}},
        {"&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"a=x=y", {{"a", "x=y"}}},
        {"my+name%3D=%26%2B", {{"my name=", "&+"}}},
        {"q=caf%C3%A9", {{"q", "caf\u00e9"}}},
    });
    expect_refused(decode_query, {
        {"q=%zz", "invalid percent-encoding"},
        {"q%E=1", "invalid percent-encoding"},
        {"a=1&q=%", "invalid percent-encoding"},
        {"q=%C3%28", "invalid UTF-8 in the query string"},
        {"%FF=1", "invalid UTF-8 in the query string"},
    });
}

TEST(SearchLimit, TenByDefaultAtMostFifty) {
    // Text that is no whole number, or one too large for the integer, gives the default: the long
    // row of nines yields 10, not the cap of 50. Nothing is raised from below, so 0 and -1 pass
    // through.
    const std::vector<std::pair<std::optional<std::string_view>, int64_t>> cases = {
        {std::nullopt, 10}, {"abc", 10}, {"5.0", 10}, {"", 10},   {"100", 50},
        {"+7", 7},          {"0", 0},    {"-1", -1},  {"50", 50}, {"99999999999999999999", 10},
        {" 5", 10},         {"49", 49},  {"51", 50},
    };
    for (const auto& [limit, expected] : cases) {
        EXPECT_EQ(search_limit(limit), expected) << (limit ? std::string(*limit) : "absent");
    }
}

}  // namespace
}  // namespace brimel::http
