#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "rules/rule_pattern.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using ::testing::StartsWith;

using test::call;

using test::error_of;

Result<std::string> create(AppHandle& app, const std::string& name, const std::string& pattern,
                           const std::string& type = "project", const std::string& value = "inbox") {
    return call(app, "create_rule", {{"name", name}, {"pattern", pattern}, {"actionType", type}, {"actionValue", value}});
}

SortedJson rules_of(AppHandle& app) {
    auto answer = call(app, "get_rules");
    if (!answer) return SortedJson{{"error", answer.error()}};
    return SortedJson::parse(*answer);
}

// The whole table as text, rowid order, for "nothing changed" checks.
std::vector<std::string> table_rows(FakeApp& app) {
    auto rows = store::query_list<std::string>(
        app.raw_db(), "SELECT id, name, pattern, action_type, action_value, is_active FROM rules ORDER BY rowid", {},
        [](const store::Statement& s) -> Result<std::string> {
            std::string row;
            for (int c = 0; c < 5; ++c) row += TRY(s.text(c)) + "|";
            return row + std::to_string(TRY(s.int64(5)));
        });
    return rows ? *rows : std::vector<std::string>{};
}

void insert_raw(FakeApp& app, const std::string& id, const store::SqlValue& is_active) {
    ASSERT_TRUE(store::execute(app.raw_db(),
                               "INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) "
                               "VALUES (?1, 'raw', 'x', 'project', 'inbox', ?2)",
                               {id, is_active}));
}

TEST(RuleCommands, EmptyTableListsNothing) {
    auto app = FakeApp::create();
    EXPECT_EQ(call(*app, "get_rules"), "[]");
}

TEST(RuleCommands, CreatedRulesAreStoredAsGivenAndListedInCreationOrder) {
    auto app = FakeApp::create();
    struct Given {
        std::string name, pattern, type, value;
    };
    const std::vector<Given> given = {
        {"zeta", "^https?://", "project", "inbox"},
        {"alpha", "(?i)invoice\\s+\\d+", "expire", " 15 "},
        {"", "x", "notion_page", ""},          // empty name and value, an action that never acts
        {"zeta", "^https?://", "project", "inbox"},  // the same name again
    };
    std::vector<SortedJson> answers;
    for (const auto& g : given) {
        auto answer = create(*app, g.name, g.pattern, g.type, g.value);
        ASSERT_TRUE(answer) << answer.error();
        answers.push_back(SortedJson::parse(*answer));
    }
    const SortedJson listed = rules_of(*app);
    ASSERT_EQ(listed.size(), given.size()) << listed.dump();
    for (size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(is_uuid_v4(listed[i]["id"].get<std::string>()));
        EXPECT_EQ(listed[i]["name"], given[i].name);
        EXPECT_EQ(listed[i]["pattern"], given[i].pattern);
        EXPECT_EQ(listed[i]["action_type"], given[i].type);
        EXPECT_EQ(listed[i]["action_value"], given[i].value);
        EXPECT_EQ(listed[i]["is_active"], true);
        EXPECT_EQ(answers[i], listed[i]);
    }
    EXPECT_NE(listed[0]["id"], listed[3]["id"]);
    // The answer is the record in its field order.
    EXPECT_THAT(*create(*app, "n", "p", "webhook", "https://example.invalid/hook"),
                ::testing::MatchesRegex(R"(\{"id":"[0-9a-f-]{36}","name":"n","pattern":"p","action_type":"webhook",)"
                                        R"("action_value":"https://example.invalid/hook","is_active":true\})"));
}

TEST(RuleCommands, PatternsThatDoNotCompileAreRefusedAndNothingIsStored) {
    auto app = FakeApp::create();
    EXPECT_EQ(error_of(create(*app, "bad", "(")), "Invalid regex: missing ): (");
    const std::string too_deep = std::string(251, '(') + "a" + std::string(251, ')');
    const std::vector<std::string> refused = {
        "[a",          // unclosed class
        "a**",         // repeated repetition
        "(?=x)",       // look-around is not in the dialect
        "(a)\\1",      // nor are back-references
        "a{1001}",     // repetition count
        too_deep,      // nesting
        "\\w{1000}",   // compiled size (the Unicode word class is large)
    };
    for (const auto& pattern : refused) {
        SCOPED_TRACE(pattern.substr(0, 40));
        EXPECT_THAT(error_of(create(*app, "bad", pattern)), StartsWith("Invalid regex: "));
    }
    EXPECT_EQ(error_of(create(*app, "bad", too_deep)), "Invalid regex: groups nest deeper than 250 levels");
    EXPECT_EQ(error_of(create(*app, "bad", "\\w{1000}")), "Invalid regex: pattern too large - compile failed");
    EXPECT_TRUE(table_rows(*app).empty());
    // At the limits themselves the patterns compile.
    EXPECT_TRUE(create(*app, "deep", std::string(250, '(') + "a" + std::string(250, ')')));
    EXPECT_TRUE(create(*app, "big", "[a-z]{1000}"));
    EXPECT_EQ(table_rows(*app).size(), 2u);
}

TEST(RuleCommands, ToggleAndDeleteChangeOnlyTheirRule) {
    auto app = FakeApp::create();
    const std::string first = SortedJson::parse(*create(*app, "one", "a"))["id"];
    const std::string second = SortedJson::parse(*create(*app, "two", "b"))["id"];

    EXPECT_EQ(call(*app, "toggle_rule", {{"id", first}, {"active", false}}), "null");
    SortedJson listed = rules_of(*app);
    EXPECT_EQ(listed[0]["is_active"], false);
    EXPECT_EQ(listed[1]["is_active"], true);
    EXPECT_EQ(store::query_single_value<int64_t>(app->raw_db(), "SELECT is_active FROM rules WHERE id = ?1", {first}),
              0);

    EXPECT_EQ(call(*app, "toggle_rule", {{"id", first}, {"active", true}}), "null");
    EXPECT_EQ(rules_of(*app)[0]["is_active"], true);
    EXPECT_EQ(store::query_single_value<int64_t>(app->raw_db(), "SELECT is_active FROM rules WHERE id = ?1", {first}),
              1);

    EXPECT_EQ(call(*app, "delete_rule", {{"id", first}}), "null");
    listed = rules_of(*app);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], second);
}

TEST(RuleCommands, UnknownIdsAreNoError) {
    auto app = FakeApp::create();
    ASSERT_TRUE(create(*app, "one", "a"));
    const auto before = table_rows(*app);
    const std::string unknown = new_uuid_v4();
    EXPECT_EQ(call(*app, "delete_rule", {{"id", unknown}}), "null");
    EXPECT_EQ(call(*app, "toggle_rule", {{"id", unknown}, {"active", false}}), "null");
    EXPECT_EQ(table_rows(*app), before);
}

TEST(RuleCommands, RowsAreReadByTheirStoredActiveFlag) {
    auto app = FakeApp::create();
    insert_raw(*app, "two", int64_t{2});                    // active, though the engine applies only 1
    insert_raw(*app, "text", std::string("yes"));           // not an integer: left out
    insert_raw(*app, "wide", int64_t{1} << 40);             // outside 32 bits: left out
    insert_raw(*app, "zero", int64_t{0});
    const SortedJson listed = rules_of(*app);
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    EXPECT_EQ(listed[0]["id"], "two");
    EXPECT_EQ(listed[0]["is_active"], true);
    EXPECT_EQ(listed[1]["id"], "zero");
    EXPECT_EQ(listed[1]["is_active"], false);
}

TEST(RuleCommands, APoisonedDatabaseLockChangesNothing) {
    auto app = FakeApp::create();
    const std::string id = SortedJson::parse(*create(*app, "one", "a"))["id"];
    const auto before = table_rows(*app);
    app->db().mark_poisoned();
    EXPECT_EQ(error_of(call(*app, "get_rules")), "DB lock poisoned");
    EXPECT_EQ(error_of(create(*app, "two", "b")), "DB lock poisoned");
    EXPECT_EQ(error_of(call(*app, "delete_rule", {{"id", id}})), "DB lock poisoned");
    EXPECT_EQ(error_of(call(*app, "toggle_rule", {{"id", id}, {"active", false}})), "DB lock poisoned");
    EXPECT_EQ(table_rows(*app), before);
}

TEST(RuleCommands, AFailedInsertAnswersSqliteText) {
    auto app = FakeApp::create();
    ASSERT_TRUE(store::exec_batch(app->raw_db(), "CREATE TRIGGER no_rules BEFORE INSERT ON rules "
                                                 "BEGIN SELECT RAISE(ABORT, 'rules are frozen'); END;"));
    EXPECT_EQ(error_of(create(*app, "one", "a")), "rules are frozen");
}

// The dialect that create_rule validates and the rules engine matches with.
struct MatchCase {
    const char* pattern;
    const char* content;
    bool matches;
};

TEST(RulePattern, DialectMatchesAsRulesMean) {
    const std::vector<MatchCase> cases = {
        // Unicode classes outside brackets
        {"^\\d+$", "\u0663\u0664", true},            // Arabic-Indic digits
        {"^\\d+$", "12a", false},
        {"^\\w+$", "h\u00e9llo_\u65e5\u672c", true},
        {"^\\w+$", "a b", false},
        {"\\s", "a\u00a0b", true},
        {"\\s", "a\u3000b", true},
        {"\\s", "a\u2028b", true},
        {"^\\S+$", "a\u00a0b", false},
        {"^\\D+$", "\u0663", false},
        {"^\\W+$", "!?\u00a0", true},
        {"^\\W+$", "\u00e9", false},
        // ... and inside brackets, negated ones included
        {"^[\\s]+$", "\u00a0\t", true},
        {"^[^\\s]+$", "ab", true},
        {"^[^\\s]+$", "a\u00a0", false},
        {"^[\\W]+$", "!?", true},
        {"^[\\W]+$", "\u00e9", false},
        {"^[^\\W]+$", "\u00e91_", true},
        {"^[^\\W]+$", "\u00e9!", false},
        {"^[^\\W\\d]+$", "\u00e9a", true},
        {"^[^\\W\\d]+$", "\u00e91", false},
        {"^[^\\S\\W]$", " ", false},                   // white space and word at once: nothing
        {"^[^\\S\\W]$", "a", false},
        {"^[a\\W-z]+$", "a-z!", true},                 // '-' after a class is a literal, not a range
        {"^[a\\W-z]+$", "b", false},
        {"^[\\w-]+$", "a-\u00e9", true},
        {"^[]a]+$", "]a", true},
        {"^[\\d\\s]+$", "\u0663 4", true},
        // escapes that only look like classes
        {"\\\\d", "\\d", true},
        {"\\\\d", "5", false},
        {"\\Q\\d(\\E", "\\d(", true},
        {"\\Q\\d(\\E", "5(", false},
        // flags, anchors, dot
        {"HELLO", "hello", false},
        {"(?i)HELLO", "hello", true},
        {"(?i)\u00e9", "\u00c9", true},
        {"a.b", "a\nb", false},
        {"(?s)a.b", "a\nb", true},
        {"^world", "hello\nworld", false},
        {"(?m)^world", "hello\nworld", true},
        {"hello$", "hello\n", false},
        {"^word", " word", false},                     // the content is not trimmed
        {"foo", "bar\nfoo baz", true},                 // unanchored: anywhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.content);
        auto compiled = rules::compile_rule_pattern(c.pattern);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_EQ(rules::rule_pattern_matches(**compiled, c.content), c.matches);
    }
}

}  // namespace
}  // namespace brimel::commands
