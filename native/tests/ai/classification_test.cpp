/*
 * Fixes the behaviour of parse_classification and classification_json, mostly through tables of
 * replies. A parse table goes to one of three helpers: expect_read for replies that must give a
 * record, expect_errors where the whole error text counts, and expect_unreadable where the middle
 * of the error is the JSON library's own and stays open. A helper leaves its table at the first
 * case with the wrong outcome but carries on past a wrong field, so the case name is part of the
 * messages. The last two tests write records out and read them back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ai/classification.hpp"

namespace brimel::ai {
namespace {

using Tags = std::vector<std::string>;

// A reply that must parse, with the record expected from it. Tags are compared in order and with
// their repeats.
struct ReadCase {
    const char* name;
    std::string reply;
    // What the record holds after any fallback, so an unknown kind in the reply stands here as
    // "text".
    std::string content_type;
    Tags tags;
    // nullopt means absent or null; an empty text is a value of its own.
    std::optional<std::string> suggested_project;
};

void expect_read(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        const auto got = parse_classification(c.reply);
        // Leaves the helper on failure, because the fields below may not be read from a result
        // that holds an error. The streamed error() is evaluated only on that failing path, where
        // an error exists.
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
        EXPECT_EQ(got->content_type, c.content_type) << c.name;
        EXPECT_EQ(got->tags, c.tags) << c.name;
        EXPECT_EQ(got->suggested_project, c.suggested_project) << c.name;
    }
}

// A reply that must fail, with its error compared in full.
struct ErrorCase {
    const char* name;
    std::string reply;
    std::string error;
};

void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        const auto got = parse_classification(c.reply);
        // The reverse of the check in expect_read: *got is read for the message only when there
        // is, unexpectedly, a value.
        ASSERT_FALSE(got.has_value()) << c.name << ": read as " << classification_json(*got);
        EXPECT_EQ(got.error(), c.error) << c.name;
    }
}

// The error of an object text the JSON reader refuses, with the reader's own text unchecked.
struct UnreadableCase {
    const char* name;
    std::string reply;
    std::string object_text;  // what the error quotes after "raw: "
};

// Checks the error from both ends, so that a change in the JSON library's wording does not break
// these cases.
void expect_unreadable(const std::vector<UnreadableCase>& cases) {
    const std::string prefix = "JSON parse error: ";
    for (const auto& c : cases) {
        const auto got = parse_classification(c.reply);
        ASSERT_FALSE(got.has_value()) << c.name << ": read as " << classification_json(*got);
        const std::string& error = got.error();
        EXPECT_TRUE(error.starts_with(prefix)) << c.name << ": " << error;
        // The quoted object text must close the error whole, so any shortening of it would fail
        // here.
        const std::string suffix = " \u2014 raw: " + c.object_text;
        EXPECT_TRUE(error.ends_with(suffix)) << c.name << ": " << error;
        // Strictly greater, so at least one byte must stand between the two; an error made of
        // prefix and suffix alone would pass both checks above.
        EXPECT_GT(error.size(), prefix.size() + suffix.size()) << c.name << ": the reader's text is missing";
    }
}

// Builds the complete error for expect_errors, in the same frame that expect_unreadable checks
// piece by piece.
std::string unreadable(const std::string& reader_text, const std::string& object_text) {
    return "JSON parse error: " + reader_text + " \u2014 raw: " + object_text;
}

// Whatever surrounds the object must not change the record. "{}" shows the defaults: type "text",
// no tags, no project. The stray brace case fails if a closing brace ahead of the object is taken
// for its end, and the one with braces inside a text fails if the first closing brace is.
TEST(ParseClassification, FindsTheObjectInsideFencesProseAndWhiteSpace) {
    expect_read({
        {"empty object", "{}", "text", {}, std::nullopt},
        {"json fence", "```json\n{\"content_type\":\"url\",\"tags\":[\"Web\"]}\n```", "url", {"web"}, std::nullopt},
        {"plain fence", "```\n{\"content_type\":\"code\"}\n```", "code", {}, std::nullopt},
        {"prose before and after",
         "Sure! Here is the classification: {\"content_type\":\"email\",\"suggested_project\":\"Inbox\"} "
         "Let me know if you need anything else.",
         "email", {}, "Inbox"},
        {"Unicode white space and repeated fences",
         "\u00a0\u3000 ```json```json```{\"content_type\":\"json\"}`````` \u2028", "json", {}, std::nullopt},
        // An upper-case language tag is no opening fence; it stays as prose before the object.
        {"upper-case fence tag", "```JSON\n{\"content_type\":\"url\"}\n```", "url", {}, std::nullopt},
        {"fence with prose inside", "```json\nResult: {\"content_type\":\"url\"} done\n```", "url", {},
         std::nullopt},
        {"JSON white space around tokens", "{ \"content_type\" :\t\"url\" ,\r\n \"tags\" : [ \"A\" , \"B\" ] }",
         "url", {"a", "b"}, std::nullopt},
        {"a stray closing brace before the object", "} {\"content_type\":\"code\"}", "code", {}, std::nullopt},
        {"braces inside texts", "{\"content_type\":\"code\",\"suggested_project\":\"a{b}c\"}", "code", {}, "a{b}c"},
    });
}

// The six kinds match exactly, so "URL" and " url" fall back to "text" just as an unknown word
// does. A null counts as absent. The fallback covers texts only: a number or an array here is an
// error, as MembersOfTheWrongTypeOrGivenTwice shows.
TEST(ParseClassification, ContentTypeIsOneOfTheSixOrText) {
    expect_read({
        {"url", R"({"content_type":"url"})", "url", {}, std::nullopt},
        {"text", R"({"content_type":"text"})", "text", {}, std::nullopt},
        {"code", R"({"content_type":"code"})", "code", {}, std::nullopt},
        {"json", R"({"content_type":"json"})", "json", {}, std::nullopt},
        {"email", R"({"content_type":"email"})", "email", {}, std::nullopt},
        {"credential", R"({"content_type":"credential"})", "credential", {}, std::nullopt},
        {"upper case", R"({"content_type":"URL"})", "text", {}, std::nullopt},
        {"secret", R"({"content_type":"secret"})", "text", {}, std::nullopt},
        {"image", R"({"content_type":"image"})", "text", {}, std::nullopt},
        {"padded", R"({"content_type":" url"})", "text", {}, std::nullopt},
        {"empty", R"({"content_type":""})", "text", {}, std::nullopt},
        {"null", R"({"content_type":null})", "text", {}, std::nullopt},
        {"absent", R"({"tags":[]})", "text", {}, std::nullopt},
    });
}

// Items that are not texts are skipped before the count of four. In the first case 3 and null take
// no place, so "Docs" and "Links" still get in and "More", the fifth text, is dropped; taking the
// first four items would leave just "web" and "api". Repeats do take places, including those that
// arise from lower-casing. The sigma cases need the word as context: the same capital becomes one
// letter inside a word and another at its end.
TEST(ParseClassification, TagsKeepTheFirstFourTextsLowerCased) {
    expect_read({
        {"mixed items", R"({"tags":["Web",3,"API",null,"Docs","Links","More"]})", "text",
         {"web", "api", "docs", "links"}, std::nullopt},
        {"containers and booleans skipped", R"({"tags":[["X"],{"y":"Y"},true,1.5,"Z"]})", "text", {"z"},
         std::nullopt},
        {"empty texts and repeats stay", R"({"tags":["","a","A","a"]})", "text", {"", "a", "a", "a"}, std::nullopt},
        {"empty array", R"({"tags":[]})", "text", {}, std::nullopt},
        {"null", R"({"tags":null})", "text", {}, std::nullopt},
        {"absent", R"({"content_type":"url"})", "url", {}, std::nullopt},
        {"final sigma", "{\"tags\":[\"\u039f\u0394\u039f\u03a3\"]}", "text", {"\u03bf\u03b4\u03bf\u03c2"},
         std::nullopt},
        {"sigma inside a word", "{\"tags\":[\"\u03a3\u039f\u03a3\"]}", "text", {"\u03c3\u03bf\u03c2"}, std::nullopt},
        // Full mapping: one character may become two (I with dot above: i + combining dot).
        {"one to two characters", "{\"tags\":[\"\u0130stanbul\"]}", "text", {"i\u0307stanbul"}, std::nullopt},
        {"escaped letters", R"({"tags":["\u00C9T\u00C9"]})", "text", {"\u00e9t\u00e9"}, std::nullopt},
        {"not trimmed", R"({"tags":[" Web "]})", "text", {" web "}, std::nullopt},
    });
}

// Unlike tags, the name keeps its blanks and capitals. An empty name must stay distinct from null,
// which is why the expected value is an optional.
TEST(ParseClassification, SuggestedProjectIsTakenAsWritten) {
    expect_read({
        {"a name", R"({"suggested_project":"Work"})", "text", {}, "Work"},
        {"not trimmed nor lower-cased", R"({"suggested_project":"  My Project "})", "text", {}, "  My Project "},
        {"empty stays empty", R"({"suggested_project":""})", "text", {}, ""},
        {"null is absent", R"({"suggested_project":null})", "text", {}, std::nullopt},
        {"absent", R"({"content_type":"url"})", "url", {}, std::nullopt},
        {"escapes", R"({"suggested_project":"Q\"\u00e9\n"})", "text", {}, "Q\"\u00e9\n"},
    });
}

// The nested "tags" and "content_type" have types that would be refused at the top level. They
// guard against a reader that checks member names without regard to depth.
TEST(ParseClassification, OtherMembersAreIgnored) {
    expect_read({
        {"extra members",
         R"({"confidence":0.9,"content_type":"url","reason":{"tags":5,"content_type":[1]},"tags":["A"],"x":null})",
         "url", {"a"}, std::nullopt},
        // Only the three members of the record are checked for repeats.
        {"an ignored member twice", R"({"note":1,"note":"two","content_type":"code"})", "code", {}, std::nullopt},
        // Keys repeated inside a nested value are no top-level repeats.
        {"repeats inside an ignored object", R"({"meta":{"tags":1,"tags":2},"tags":["T"]})", "text", {"t"},
         std::nullopt},
    });
}

// Two errors are told apart: no opening brace at all, and an opening brace with no closing one
// after it. "} and then {" belongs to the second kind, since the closing brace in front does not
// count.
TEST(ParseClassification, ReplyWithoutACompleteObject) {
    expect_errors({
        {"empty", "", "No JSON object found in AI response"},
        {"white space", " \n\t\u00a0", "No JSON object found in AI response"},
        {"no brace", "I could not classify this clip.", "No JSON object found in AI response"},
        {"only fences", "```json\n```", "No JSON object found in AI response"},
        {"only a closing brace", "}", "No JSON object found in AI response"},
        {"no closing brace", "{\"content_type\":\"url\"", "Unclosed JSON object in AI response"},
        {"closing brace only before the opening one", "} and then {", "Unclosed JSON object in AI response"},
        {"fenced and cut", "```json\n{\"content_type\":\"url\",\n```", "Unclosed JSON object in AI response"},
    });
}

// A wrong type in a known member fails the whole reply instead of falling back to a default, in
// contrast to a wrong item inside tags, which is skipped. A repeat fails even when both values are
// valid. The last case shows that the error quotes the object alone, without the fence and prose
// around it.
TEST(ParseClassification, MembersOfTheWrongTypeOrGivenTwice) {
    expect_errors({
        {"number as content_type", R"({"content_type":5})",
         unreadable("invalid type: number, expected a string for content_type", R"({"content_type":5})")},
        {"boolean as content_type", R"({"content_type":true})",
         unreadable("invalid type: boolean, expected a string for content_type", R"({"content_type":true})")},
        {"array as content_type", R"({"content_type":["url"]})",
         unreadable("invalid type: array, expected a string for content_type", R"({"content_type":["url"]})")},
        {"text as tags", R"({"tags":"web"})",
         unreadable("invalid type: string, expected an array for tags", R"({"tags":"web"})")},
        {"object as tags", R"({"tags":{"a":"b"}})",
         unreadable("invalid type: object, expected an array for tags", R"({"tags":{"a":"b"}})")},
        {"number as tags", R"({"tags":2})",
         unreadable("invalid type: number, expected an array for tags", R"({"tags":2})")},
        {"object as suggested_project", R"({"suggested_project":{}})",
         unreadable("invalid type: object, expected a string for suggested_project", R"({"suggested_project":{}})")},
        {"number as suggested_project", R"({"suggested_project":-1.5})",
         unreadable("invalid type: number, expected a string for suggested_project", R"({"suggested_project":-1.5})")},
        {"content_type twice", R"({"content_type":"url","content_type":"code"})",
         unreadable("duplicate field `content_type`", R"({"content_type":"url","content_type":"code"})")},
        {"tags twice", R"({"tags":[],"tags":["a"]})",
         unreadable("duplicate field `tags`", R"({"tags":[],"tags":["a"]})")},
        // A null still counts as given.
        {"suggested_project null then given", R"({"suggested_project":null,"suggested_project":"P"})",
         unreadable("duplicate field `suggested_project`", R"({"suggested_project":null,"suggested_project":"P"})")},
        {"wrong type inside a fence with prose", "```json\nHere: {\"tags\":\"web\"} ok\n```",
         unreadable("invalid type: string, expected an array for tags", R"({"tags":"web"})")},
    });
}

TEST(ParseClassification, ObjectTextTheJsonReaderRefuses) {
    expect_unreadable({
        {"two objects side by side", R"({"content_type":"url"} {"content_type":"code"})",
         R"({"content_type":"url"} {"content_type":"code"})"},
        {"prose with a brace after the object", R"(Result: {"content_type":"url"} (see {notes}).)",
         R"({"content_type":"url"} (see {notes})"},
        {"an extra closing brace", R"({"content_type":"url"}})", R"({"content_type":"url"}})"},
        {"unquoted keys", "{content_type: url}", "{content_type: url}"},
        {"single quotes", "{'content_type':'url'}", "{'content_type':'url'}"},
        {"trailing comma", R"({"content_type":"url",})", R"({"content_type":"url",})"},
        {"comment", R"({"content_type":"url" /* x */})", R"({"content_type":"url" /* x */})"},
        {"unbalanced", R"({"tags":["a"})", R"({"tags":["a"})"},
        {"invalid UTF-8", "{\"tags\":[\"a\xff\"]}", "{\"tags\":[\"a\xff\"]}"},
        {"invalid UTF-8 in an ignored member", "{\"x\":\"\xc3\"}", "{\"x\":\"\xc3\"}"},
        {"lone surrogate escape", R"({"tags":["\ud800"]})", R"({"tags":["\ud800"]})"},
        {"raw control character", "{\"suggested_project\":\"a\tb\"}", "{\"suggested_project\":\"a\tb\"}"},
    });
    // The reader's own text stands in the first place.
    const auto got = parse_classification("{content_type: url}");
    ASSERT_FALSE(got.has_value());
    // The library's tag is still in front, so this error has not gone through json_error_text,
    // which would remove it. The check stops at the tag because the wording after it belongs to
    // the library.
    EXPECT_TRUE(got.error().starts_with("JSON parse error: [json.exception.parse_error")) << got.error();
}

// Whole texts are compared, which fixes the order of the members: sorted keys would put
// suggested_project before tags.
TEST(ClassificationJson, CompactWithMembersInOrder) {
    EXPECT_EQ(classification_json({"url", {"web", "api"}, "Work"}),
              R"({"content_type":"url","tags":["web","api"],"suggested_project":"Work"})");
    // An absent project is written as null and empty tags as [], so the three members are present
    // even in a bare record.
    EXPECT_EQ(classification_json({"text", {}, std::nullopt}),
              R"({"content_type":"text","tags":[],"suggested_project":null})");
    EXPECT_EQ(classification_json({"code", {""}, ""}), R"({"content_type":"code","tags":[""],"suggested_project":""})");
    // Escaping as everywhere in the program: quotes and control characters escaped, the rest as is.
    EXPECT_EQ(classification_json({"text", {"\u03bf\u03b4\u03bf\u03c2"}, "Q\"\u00e9\n"}),
              "{\"content_type\":\"text\",\"tags\":[\"\u03bf\u03b4\u03bf\u03c2\"],\"suggested_project\":\"Q\\\"\u00e9\\n\"}");
}

// Holds for records already in the form the parser produces: a known type and at most four
// lower-case tags. A tag "AWS" would come back as "aws" and fail the comparison.
TEST(ClassificationJson, ReadsBackAsTheSameClassification) {
    // The samples cover a full record, one with exactly four tags and no project, and one with no
    // tags and an empty project, which must not come back as absent.
    const std::vector<Classification> samples = {
        {"credential", {"aws", "key"}, "Ops"},
        {"json", {"a", "b", "c", "d"}, std::nullopt},
        {"email", {}, ""},
    };
    for (const auto& c : samples) {
        const auto back = parse_classification(classification_json(c));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->content_type, c.content_type);
        EXPECT_EQ(back->tags, c.tags);
        EXPECT_EQ(back->suggested_project, c.suggested_project);
    }
}

}  // namespace
}  // namespace brimel::ai
