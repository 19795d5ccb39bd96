/*
 * Feeds request bodies to read_incoming_clip and checks both outcomes: a clip whose fields are
 * compared one by one, or an error with a status and a text. The tests are mostly tables handed to
 * a few helpers, one for bodies that must be read, one for bodies whose JSON has the wrong shape
 * (422, exact text) and one for bodies refused as unreadable (400, prefix only). The last two
 * tests go past the reader: one passes a clip it returned to stored_source_url, the other checks
 * is_json_content_type by itself. The cases share no state, so they can be reordered or extended
 * freely.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/incoming_clip.hpp"
#include "util/text.hpp"

namespace brimel::http {
namespace {

using namespace std::string_literals;

// Goes with status 400. The reader's wording follows it, so the tests check it as a prefix and not
// as the whole text.
const std::string kSyntax = "Failed to parse the request body as JSON: ";
// Goes with status 422. It is joined with ShapeCase::error and compared as a whole, so one changed
// character here fails each shape case.
const std::string kShape = "Failed to deserialize the JSON body into the target type: ";

// A body that must be read, with the fields expected from it. An absent optional and an empty
// string are different expectations: `"source_url":""` must give "", while `"source_url":null`
// must give nullopt.
struct ReadCase {
    const char* name;
    std::string body;
    std::string content;
    std::optional<std::string> source_url;
    std::optional<std::string> domain;
    // nullopt means that the clip must carry no github_meta at all, whereas "false" or "[]" is a
    // value that must be kept.
    std::optional<std::string> github_meta;  // as JSON text
};

// A body that fails to read ends this helper at once, since ASSERT_TRUE returns from the function
// it stands in. The rest of that table is then skipped, but the calling test goes on to its next
// statement.
void expect_read(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        const auto got = read_incoming_clip(c.body);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().status << " " << got.error().text;
        EXPECT_EQ(got->content, c.content) << c.name;
        EXPECT_EQ(got->source_url, c.source_url) << c.name;
        EXPECT_EQ(got->domain, c.domain) << c.name;
        // The expected text is parsed first so that values are compared, not spelling: blanks in
        // either text make no difference.
        const std::optional<SortedJson> meta =
            c.github_meta ? std::optional(SortedJson::parse(*c.github_meta)) : std::nullopt;
        EXPECT_EQ(got->github_meta, meta) << c.name;
    }
}

struct ShapeCase {
    const char* name;
    std::string body;
    std::string error;  // after the prefix
};

// Status and full text are both pinned, so a case fails as well when the right kind of fault is
// reported in other words or when a different fault is found first.
void expect_shape_errors(const std::vector<ShapeCase>& cases) {
    for (const auto& c : cases) {
        const auto got = read_incoming_clip(c.body);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().status, 422) << c.name;
        EXPECT_EQ(got.error().text, kShape + c.error) << c.name;
    }
}

// The reader's own text is not pinned down, only its class and that it says something in UTF-8.
void expect_syntax_error(const std::string& name, const std::string& body) {
    const auto got = read_incoming_clip(body);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().status, 400) << name << ": " << got.error().text;
    EXPECT_TRUE(got.error().text.starts_with(kSyntax)) << name << ": " << got.error().text;
    // A bare prefix would pass the check above; something must follow it.
    EXPECT_GT(got.error().text.size(), kSyntax.size()) << name;
    // Some bodies here hold bytes such as 0xff. An error text that quoted them raw would be
    // invalid UTF-8 itself, and this is where it would show.
    EXPECT_TRUE(is_valid_utf8(got.error().text)) << name;
}

// Builds arrays nested `levels` deep around `inside`: nested_arrays(2, "7") is [[7]], and
// nested_arrays(2) is [[]], the innermost array being empty but still counting as a level.
std::string nested_arrays(int levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

// Members may come in any order, null reads as absent and empty texts are kept. In the "content
// unchanged" case the body spells NUL as an escape but the expected text holds the real byte,
// hence its `s` suffix: built from a plain literal, the string would end at that byte.
TEST(ReadIncomingClip, ReadsTheObjectForm) {
    expect_read({
        {"content only", R"({"content":"hello"})", "hello", std::nullopt, std::nullopt, std::nullopt},
        {"empty content", R"({"content":""})", "", std::nullopt, std::nullopt, std::nullopt},
        {"all four", R"({"domain":"x.org","github_meta":{"repo":"a/b"},"source_url":"https://x.org/a","content":"c"})",
         "c", "https://x.org/a", "x.org", R"({"repo":"a/b"})"},
        {"nulls are absent", R"({"content":"c","source_url":null,"domain":null,"github_meta":null})", "c",
         std::nullopt, std::nullopt, std::nullopt},
        {"empty texts stay", R"({"content":"c","source_url":"","domain":""})", "c", "", "", std::nullopt},
        {"a scalar github_meta", R"({"content":"c","github_meta":false})", "c", std::nullopt, std::nullopt, "false"},
        {"an empty github_meta", R"({"content":"c","github_meta":[]})", "c", std::nullopt, std::nullopt, "[]"},
        {"content unchanged", "{\"content\":\"  tab\\t\\u0000 \\u00e9\\ud83d\\ude00 \\\"q\\\"\\n\"}",
         "  tab\t\0 \u00e9\U0001F600 \"q\"\n"s, std::nullopt, std::nullopt, std::nullopt},
        {"white space around tokens", " {\r\n\t\"content\" : \"c\" ,\n \"domain\" : \"d\" } \n", "c", std::nullopt,
         "d", std::nullopt},
    });
}

// Unknown members are skipped whatever their type, and names count only in the body's outermost
// object: the `content` inside "o" or "extra" neither supplies the clip's content nor counts as a
// repeat. Inside github_meta a repeated key is allowed too, and the later value stays, so
// {"domain":1,"domain":2} becomes {"domain":2}.
TEST(ReadIncomingClip, IgnoresOtherMembersEvenRepeated) {
    expect_read({
        {"other members of every type",
         R"({"title":"t","n":1,"f":1.5,"b":true,"z":null,"o":{"content":3},"a":[{"x":[]}],"content":"c"})", "c",
         std::nullopt, std::nullopt, std::nullopt},
        {"an other member twice", R"({"tags":1,"content":"c","tags":["two"]})", "c", std::nullopt, std::nullopt,
         std::nullopt},
        // Known names repeated below the body's own object are no repeats.
        {"known names nested", R"({"extra":{"content":1,"content":2},"content":"c","github_meta":{"domain":1,"domain":2}})",
         "c", std::nullopt, std::nullopt, R"({"domain":2})"},
    });
}

// The array form goes by position: content, source_url, domain, github_meta. Null stands for an
// absent value in the last three, but the place itself must be there.
TEST(ReadIncomingClip, ReadsTheArrayFormOfExactlyFourValues) {
    expect_read({
        {"all null", R"(["c",null,null,null])", "c", std::nullopt, std::nullopt, std::nullopt},
        {"all given", R"(["c","u","d",{"stars":5}])", "c", "u", "d", R"({"stars":5})"},
        {"a nested github_meta", R"(["",null,"d",[1,[2,{"k":[]}]]])", "", std::nullopt, "d", R"([1,[2,{"k":[]}]])"},
    });
    // Too few elements is a shape fault that names the number found, so ["c",null,null] reports
    // length 3. A wrong type is reported as in the object form, without saying which position it
    // was in.
    expect_shape_errors({
        {"empty", "[]", "invalid length 0, expected struct IncomingClip with 4 elements"},
        {"one", R"(["c"])", "invalid length 1, expected struct IncomingClip with 4 elements"},
        {"three", R"(["c",null,null])", "invalid length 3, expected struct IncomingClip with 4 elements"},
        {"content of the wrong type", "[3,null,null,null]", "invalid type: integer `3`, expected a string"},
        {"source_url of the wrong type", R"(["c",[],null,null])", "invalid type: sequence, expected a string"},
        {"domain of the wrong type", R"(["c",null,{},null])", "invalid type: map, expected a string"},
    });
    // Too many elements is classed differently from too few: three values answer 422, five answer
    // 400. The type of the fifth makes no difference, as null and [] show.
    for (const std::string body : {R"(["c",null,null,null,null])", R"(["c",null,null,null,[]])"}) {
        expect_syntax_error("five elements: " + body, body);
    }
}

// The first fault in reading order decides the answer. A repeat is reported as soon as the second
// name is met, and a null counts as an occurrence although it reads as absent; missing content can
// be known only at the end of the object. Scalars are quoted in the text (integer `-3`), while
// arrays and objects are named just as sequence and map.
TEST(ReadIncomingClip, ShapeFaultsAnswer422) {
    expect_shape_errors({
        {"empty object", "{}", "missing field `content`"},
        {"only the others", R"({"source_url":"u","domain":"d","github_meta":{}})", "missing field `content`"},
        {"content twice", R"({"content":"a","content":"b"})", "duplicate field `content`"},
        {"source_url twice", R"({"content":"a","source_url":null,"source_url":"u"})", "duplicate field `source_url`"},
        {"domain twice", R"({"domain":"d","content":"a","domain":"d"})", "duplicate field `domain`"},
        {"github_meta twice, both null", R"({"content":"a","github_meta":null,"github_meta":null})",
         "duplicate field `github_meta`"},
        // Reading order: the repeat comes before the end where content would be missed.
        {"a repeat without content", R"({"domain":"d","domain":"d"})", "duplicate field `domain`"},
        {"integer content", R"({"content":3})", "invalid type: integer `3`, expected a string"},
        {"negative content", R"({"content":-3})", "invalid type: integer `-3`, expected a string"},
        {"null content", R"({"content":null})", "invalid type: null, expected a string"},
        {"array content", R"({"content":["a"]})", "invalid type: sequence, expected a string"},
        {"object content", R"({"content":{"a":1}})", "invalid type: map, expected a string"},
        {"boolean source_url", R"({"content":"a","source_url":true})", "invalid type: boolean `true`, expected a string"},
        {"float domain", R"({"content":"a","domain":1.5})", "invalid type: floating point `1.5`, expected a string"},
        {"a string", R"("x")", "invalid type: string \"x\", expected struct IncomingClip"},
        {"an integer", "3", "invalid type: integer `3`, expected struct IncomingClip"},
        {"a boolean", " true ", "invalid type: boolean `true`, expected struct IncomingClip"},
        {"null", "null", "invalid type: null, expected struct IncomingClip"},
    });
}

// Each body is broken as JSON or as UTF-8, which outranks its shape: the truncated ones would
// otherwise have a readable start. The overflowing number sits in the ignored member "x", so
// skipped members still have to be readable; 1e400 is beyond a double, whose largest value is
// about 1.8e308.
TEST(ReadIncomingClip, SyntaxFaultsAnswer400) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty body", ""},
        {"blank body", " \n"},
        {"truncated", R"({"content":"a")"},
        {"truncated text", R"({"content":"a)"},
        {"trailing comma", R"({"content":"a",})"},
        {"characters after the value", R"({"content":"a"} x)"},
        {"a second value", R"({"content":"a"}{})"},
        {"single quotes", "{'content':'a'}"},
        {"bad literal", R"({"content":"a","domain":nul})"},
        {"lone surrogate escape", R"({"content":"\ud800"})"},
        {"invalid UTF-8 in a text", "{\"content\":\"a\xff\"}"},
        {"overlong UTF-8 in a text", "{\"content\":\"\xc0\xaf\"}"},
        {"invalid UTF-8 outside texts", "\xfe\xff"},
        {"number overflow", R"({"content":"a","x":1e400})"},
    };
    for (const auto& [name, body] : cases) expect_syntax_error(name, body);
}

// The raw control byte after 100,000 letters is not allowed inside a JSON string, so the fault is
// found with the whole text already read. The answer must stay under 1000 bytes instead of quoting
// it all back.
TEST(ReadIncomingClip, ALongTextInAFaultIsCutInTheAnswer) {
    const auto got = read_incoming_clip("{\"content\":\"" + std::string(100000, 'a') + "\x01\"}");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().status, 400);
    EXPECT_LT(got.error().text.size(), 1000u) << got.error().text.substr(0, 300);
}

// The limit counts the body's own container: 126 levels inside it make 127 and are read, 127
// inside it make 128 and are refused. It holds alike for kept values, for ignored members and for
// the array form.
TEST(ReadIncomingClip, RefusesNestingOf128LevelsOrMore) {
    // The body is level 1, so github_meta's own outermost container is level 2.
    const std::string meta126 = nested_arrays(126, "7");
    const auto deepest = read_incoming_clip(R"({"content":"c","github_meta":)" + meta126 + "}");
    ASSERT_TRUE(deepest.has_value()) << deepest.error().text;
    EXPECT_EQ(deepest->github_meta, SortedJson::parse(meta126));
    expect_syntax_error("github_meta of 127 levels", R"({"content":"c","github_meta":)" + nested_arrays(127) + "}");

    expect_read({{"an ignored member of 126 levels", R"({"content":"c","x":)" + nested_arrays(126) + "}", "c",
                  std::nullopt, std::nullopt, std::nullopt}});
    expect_syntax_error("an ignored member of 127 levels", R"({"content":"c","x":)" + nested_arrays(127) + "}");
    expect_syntax_error("github_meta of 127 levels in the array form", R"(["c",null,null,)" + nested_arrays(127) + "]");
    // These brackets are not closed, so the body is faulty at any depth limit. What matters is
    // that the reader returns with an error at all, instead of using up the stack by descending
    // 100,000 levels.
    expect_syntax_error("100,000 levels opened in github_meta",
                        R"({"content":"c","github_meta":)" + std::string(100000, '[') + "}");
    expect_syntax_error("100,000 levels in an ignored member", R"({"content":"c","x":)" + nested_arrays(100000) + "}");
    // Read in order, a deep array body fails at its first element, which is no text.
    expect_shape_errors({{"100,000 levels as the body", nested_arrays(100000), "invalid type: sequence, expected a string"}});
}

// A present github_meta is stored as "github::" followed by its JSON, with keys sorted at each
// level and no blanks, so equal values give equal texts however they were sent. Without one, the
// source_url is stored as it came, and with neither there is nothing to store.
TEST(StoredSourceUrl, GithubMetaAsSortedCompactJsonElseTheSourceUrl) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"keys sorted", R"({"content":"c","github_meta":{"stars":5,"repo":"a/b"}})", R"(github::{"repo":"a/b","stars":5})"},
        {"sorted at every level, blanks dropped",
         R"({"content":"c","github_meta":{ "z" : [ { "b" : 1 , "a" : 2 } ] , "m" : { "y" : null , "x" : 1.5 } }})",
         R"(github::{"m":{"x":1.5,"y":null},"z":[{"a":2,"b":1}]})"},
        {"a repeated key keeps its last value", R"({"content":"c","github_meta":{"k":1,"j":0,"k":{"v":2}}})",
         R"(github::{"j":0,"k":{"v":2}})"},
        {"it wins over source_url", R"({"content":"c","source_url":"https://x.org","github_meta":{"a":1}})",
         R"(github::{"a":1})"},
        {"non-ASCII kept, controls escaped", "{\"content\":\"c\",\"github_meta\":{\"t\":\"\u00e9\\n\\u0001\"}}",
         "github::{\"t\":\"\u00e9\\n\\u0001\"}"},
        {"a scalar", R"({"content":"c","github_meta":"s"})", R"(github::"s")"},
        {"null github_meta leaves source_url", R"({"content":"c","source_url":"https://x.org","github_meta":null})",
         "https://x.org"},
        {"source_url alone", R"(["c","https://x.org/p?q=1",null,null])", "https://x.org/p?q=1"},
        {"neither", R"({"content":"c"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto clip = read_incoming_clip(c.body);
        // A body that fails to read has to stop the test here, because the next line dereferences
        // the clip.
        ASSERT_TRUE(clip.has_value()) << c.name << ": " << clip.error().text;
        EXPECT_EQ(stored_source_url(*clip), c.stored) << c.name;
    }
}

// Letter case, surrounding blanks and parameters after the semicolon make no difference. Beside
// application/json itself, a subtype ending in +json passes if something stands before the suffix:
// application/vnd.api+json does, application/+json does not. The main type must be application, so
// text/json is refused, and a missing header counts as no.
TEST(IsJsonContentType, ApplicationJsonAndItsSuffixForms) {
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"application/json", true},
        {"APPLICATION/JSON", true},
        {"Application/Json", true},
        {"application/json; charset=utf-8", true},
        {"application/json;charset=UTF-8", true},
        {"application/json ; charset=utf-8", true},
        {" application/json ", true},
        {"application/vnd.api+json", true},
        {"application/ld+JSON; profile=x", true},
        {std::nullopt, false},
        {"", false},
        {"text/plain", false},
        {"text/json", false},
        {"application/jsonx", false},
        {"application/json+x", false},
        {"application/", false},
        {"application", false},
        {"application/+json", false},
        {"application/x json", false},
        {"application/a/json", false},
        {";application/json", false},
        {"xapplication/json", false},
    };
    for (const auto& [value, json] : cases) {
        EXPECT_EQ(is_json_content_type(value), json) << (value ? std::string(*value) : "absent");
    }
}

}  // namespace
}  // namespace brimel::http
