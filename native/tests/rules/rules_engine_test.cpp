/*
 * Checks a pass of the rules over one clip: which rules act, in which order, and what their
 * actions do. A test fills a FakeApp with clips and rules through raw SQL, calls apply_rules, and
 * judges the pass by the rows, the clip-updated events and the follow-ups it leaves. Webhook and
 * Discord actions go out through the app's follow-ups, which a test can replace with ones that
 * post to a local scripted server or probe the database lock. Results that depend on the time are
 * taken under a fixed clock. The last test builds a webhook body without any rules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/follow_ups.hpp"
#include "outbound/webhook_payload.hpp"
#include "rules/rules_engine.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace brimel::rules {
namespace {

using test::FakeApp;
using test::RecordedFollowUps;
using test::ScriptedHttpServer;
using Reply = ScriptedHttpServer::Reply;

// In milliseconds, like kMinute, so 15 minutes from now is kNow + 900,000 = 1,700,000,900,000.
constexpr int64_t kNow = 1'700'000'000'000;
constexpr int64_t kMinute = 60'000;
// These 20 bytes stand before the content of a Discord message and do not count towards its limit
// of 1900, so the longest message is 1920 bytes.
const std::string kHeading = "**New clip (rule)**\n";

// A failed ASSERT in a helper like this one ends the helper and marks the test as failed, but the
// test itself goes on. The id serves as the name too.
void add_project(FakeApp& app, const std::string& id) {
    ASSERT_TRUE(store::execute(
        app.raw_db(), "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES (?1, ?1, '#000000', 0, 0)",
        {id}));
}

// Without a project the column is NULL, so project_of gives none until a rule sets it. The stored
// content and the content given to apply_rules are separate; tests that add a clip pass the same
// text to both.
void add_clip(FakeApp& app, const std::string& id, const std::string& content = "some text",
              const store::SqlValue& project = nullptr) {
    ASSERT_TRUE(store::execute(app.raw_db(),
                               "INSERT INTO clips (id, content, content_type, project_id, created_at) "
                               "VALUES (?1, ?2, 'text', ?3, 1)",
                               {id, content, project}));
}

// The pattern is an SqlValue so that a test can store one that is not text, and is_active is a
// number so that it can be something other than 0 or 1. Ids are random, so they say nothing about
// the order in which rules were added; a pass that went by id would break the tests that depend on
// insertion order.
void add_rule(FakeApp& app, const store::SqlValue& pattern, const std::string& type, const std::string& value,
              int64_t is_active = 1) {
    ASSERT_TRUE(store::execute(app.raw_db(),
                               "INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) "
                               "VALUES (?1, 'rule', ?2, ?3, ?4, ?5)",
                               {new_uuid_v4(), pattern, type, value, is_active}));
}

// Lets one app serve a whole table of cases; otherwise the rules of earlier cases would act on
// later clips too.
void clear_rules(FakeApp& app) { ASSERT_TRUE(store::execute(app.raw_db(), "DELETE FROM rules")); }

// None means that the row is there and its project is NULL. A missing row or a failed read gives a
// marker text instead, so a test that expects none cannot pass by accident. The raw connection is
// used, so this also works once the app's lock is poisoned.
std::optional<std::string> project_of(FakeApp& app, const std::string& clip_id) {
    auto stmt = store::Statement::prepare(app.raw_db(), "SELECT project_id FROM clips WHERE id = ?1");
    if (!stmt || !stmt->bind_all({clip_id}) || !stmt->step().value_or(false)) return "<no clip>";
    return stmt->opt_text(0).value_or("<unreadable>");
}

// Like project_of, with -1 for a missing row or a failed read; no case here expects -1 as an
// expiry.
std::optional<int64_t> expiry_of(FakeApp& app, const std::string& clip_id) {
    auto stmt = store::Statement::prepare(app.raw_db(), "SELECT expires_at FROM clips WHERE id = ?1");
    if (!stmt || !stmt->bind_all({clip_id}) || !stmt->step().value_or(false)) return -1;
    return stmt->opt_int64(0).value_or(-1);
}

// The ids go in without escaping, which is enough for the plain ids used here.
std::string updated_payload(const std::string& clip_id, const std::string& project_id) {
    return "{\"id\":\"" + clip_id + "\",\"project_id\":\"" + project_id + "\"}";
}

// The message text of a posted Discord body, or a marker when the body is not the expected form.
std::string discord_content(const ScriptedHttpServer::Request& request) {
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception. Such a value is not an object, so it ends in the marker.
    auto body = OrderedJson::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("content") || !body["content"].is_string()) return "<bad body>";
    return body["content"].get<std::string>();
}

// Tells from a callback whether its caller still holds the database lock: another thread tries to
// take it. A probe that cannot is parked here until the caller lets go, so it never blocks the
// callback itself.
class LockProbe {
public:
    explicit LockProbe(AppHandle& app) : app_(app) {}

    bool lock_is_free() {
        // The lock is taken even if it is poisoned, so the answer tells whether someone holds it
        // and not what state it is in.
        auto probe = std::async(std::launch::async, [this] { auto guard = app_.db().lock_even_if_poisoned(); });
        // A free lock is had almost at once; the five seconds leave room for a slow machine. When
        // the lock is held, the callback waits that long and then goes on.
        const bool free = probe.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        std::lock_guard lock(mutex_);
        // The future of a std::async task waits for the task when it is destroyed. Dropped here,
        // it would wait for a lock that the caller still holds, while the caller waits for this
        // callback to return.
        parked_.push_back(std::move(probe));
        return free;
    }

private:
    AppHandle& app_;
    std::mutex mutex_;
    // These are destroyed with the probe, which then waits for tasks that have not finished. They
    // use the app's database, so the app must outlive the probe.
    std::vector<std::future<void>> parked_;
};

// Follow-ups that record every call and post a rule's Discord message as the program does, so the
// Discord cases reach a real server through the seam.
class PostingFollowUps : public RecordedFollowUps {
public:
    void post_discord_message(AppHandle& app, const std::string& url, const std::string& text,
                              std::chrono::milliseconds timeout) override {
        // Recording first puts the call on the list whatever comes of the post.
        RecordedFollowUps::post_discord_message(app, url, text, timeout);
        ProgramFollowUps().post_discord_message(app, url, text, timeout);
    }
};

// Has to run before the pass whose messages are to be posted. The returned pointer lets a test
// read the calls that this object recorded.
std::shared_ptr<PostingFollowUps> post_discord_for_real(FakeApp& app) {
    auto follow_ups = std::make_shared<PostingFollowUps>();
    app.set_follow_ups(follow_ups);
    return follow_ups;
}

// Notes at each webhook call whether the database lock is free, and delivers nothing. Discord
// messages are really posted, so that the handler of the test's server can probe during the
// request.
class ProbingFollowUps : public NoFollowUpTasks {
public:
    explicit ProbingFollowUps(LockProbe& probe) : probe_(probe) {}
    void queue_webhook_delivery(AppHandle&, const std::optional<std::string>&, const std::optional<std::string>&,
                                const std::string&, const nlohmann::ordered_json&) override {
        // This mutex guards the list and is not the database lock, so holding it during the probe
        // does not change the answer.
        std::lock_guard lock(mutex_);
        lock_free_.push_back(probe_.lock_is_free());
    }
    void post_discord_message(AppHandle& app, const std::string& url, const std::string& text,
                              std::chrono::milliseconds timeout) override {
        ProgramFollowUps().post_discord_message(app, url, text, timeout);
    }
    std::vector<bool> lock_free() {
        std::lock_guard lock(mutex_);
        return lock_free_;
    }

private:
    LockProbe& probe_;
    std::mutex mutex_;
    std::vector<bool> lock_free_;
};

TEST(RulesEngine, RulesEnabledActsOnlyWhenAbsentOrExactlyTrue) {
    struct Case {
        std::optional<std::string> value;  // nullopt: no row
        bool acts;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true}, {"true", true}, {"false", false}, {"TRUE", false},
        {"True", false},      {"1", false},   {"", false},      {" true", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<absent>"));
        auto app = FakeApp::create();
        // An UPDATE that finds no row succeeds as well, so these cases count on a new FakeApp
        // having the settings row.
        if (c.value)
            ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE settings SET value = ?1 WHERE key = 'rules_enabled'", {*c.value}));
        else
            ASSERT_TRUE(store::execute(app->raw_db(), "DELETE FROM settings WHERE key = 'rules_enabled'"));
        add_clip(*app, "c1");
        // No test here adds a project called inbox, yet rules can move clips to it, so the tests
        // rely on its being there from the start.
        add_rule(*app, "text", "project", "inbox");

        apply_rules(*app, "c1", "some text", "text");

        // The row and the event are checked together, since a pass that is switched off must leave
        // neither.
        EXPECT_EQ(project_of(*app, "c1"), c.acts ? std::optional<std::string>("inbox") : std::nullopt);
        EXPECT_EQ(app->events_named("clip-updated").size(), c.acts ? 1u : 0u);
    }
}

TEST(RulesEngine, PatternsMatchAnywhereInTheUntrimmedContent) {
    struct Case {
        std::string pattern;
        std::string content;
        bool matches;
    };
    // Cases without a flag show the defaults: letters differ by case, a dot does not match a line
    // feed, and ^ and $ stand for the ends of the whole content, with $ not even matching before a
    // final line feed. The flags i, s and m each change one of these. The last two cases need \d
    // and \s to cover characters beyond ASCII.
    const std::vector<Case> cases = {
        {"invoice", "see the invoice below", true},
        {"invoice", "first line\ninvoice 12", true},  // after a line feed
        {"^invoice", " invoice", false},              // the content is not trimmed
        {"^invoice", "first line\ninvoice", false},   // ^ is the start of the whole content
        {"(?m)^invoice", "first line\ninvoice", true},
        {"invoice$", "invoice\n", false},
        {"Invoice", "invoice", false},
        {"(?i)INVOICE", "invoice", true},
        {"a.b", "a\nb", false},
        {"(?s)a.b", "a\nb", true},
        {"^\\d+$", "\u0663\u0664", true},  // Arabic-Indic digits
        {"^\\s$", "\u00A0", true},
    };
    auto app = FakeApp::create();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + c.content);
        const std::string clip = "c" + std::to_string(++n);
        add_clip(*app, clip, c.content);
        // With a new clip and a single rule for each case, the project tells about this pattern
        // alone.
        clear_rules(*app);
        add_rule(*app, c.pattern, "project", "inbox");

        apply_rules(*app, clip, c.content, "text");

        EXPECT_EQ(project_of(*app, clip).has_value(), c.matches);
    }
}

TEST(RulesEngine, RulesThatCannotBeReadOrCompiledOrAreNotActiveAreSkippedAndTheOthersAct) {
    auto app = FakeApp::create();
    add_project(*app, "skipped");
    add_project(*app, "good");
    add_clip(*app, "c1", "x");
    add_rule(*app, "(", "project", "skipped");                                        // bad syntax
    add_rule(*app, std::string(300, '(') + "x" + std::string(300, ')'), "project", "skipped");  // too deep
    // The one byte in the blob is the letter x, so the rule would match if the blob were taken for
    // text.
    add_rule(*app, store::SqlBlob{{'x'}}, "project", "skipped");                      // pattern not text
    add_rule(*app, "x", "project", "skipped", 0);                                     // switched off
    add_rule(*app, "x", "project", "skipped", 2);                                     // only 1 counts as active
    // The good rule stands last, so the pass has to get past the five others to reach it.
    add_rule(*app, "x", "project", "good");

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(project_of(*app, "c1"), "good");
    const auto events = app->events_named("clip-updated");
    // A wrong move to the skipped project would be covered up by the good rule, which acts after
    // it. The count of one event is what shows that the others did nothing.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, updated_payload("c1", "good"));
}

TEST(RulesEngine, NoActiveRuleDoesNothing) {
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    ScriptedHttpServer discord;
    add_clip(*app, "c1", "x");
    // Both patterns match the content, so is_active is all that keeps these rules from acting.
    add_rule(*app, "x", "discord", discord.url("/hook"), 0);
    add_rule(*app, "x", "expire", "15", 0);

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(expiry_of(*app, "c1"), std::nullopt);
    EXPECT_EQ(discord.request_count(), 0u);
}

TEST(RulesEngine, UnknownActionTypesDoNothing) {
    auto app = FakeApp::create();
    ScriptedHttpServer server;
    add_clip(*app, "c1", "x");
    // Values that would act if the type were taken for a known one.
    const std::vector<std::pair<std::string, std::string>> rules = {
        {"notion_page", "inbox"}, {"Project", "inbox"}, {"PROJECT", "inbox"}, {"project ", "inbox"},
        {"Expire", "15"},         {"webhooks", server.url("/w")}, {"Discord", server.url("/d")}, {"", "inbox"},
    };
    // Types are compared exactly: a capital letter, a trailing blank or an added s is enough to
    // make one unknown.
    for (const auto& [type, value] : rules) add_rule(*app, "x", type, value);

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(project_of(*app, "c1"), std::nullopt);
    EXPECT_EQ(expiry_of(*app, "c1"), std::nullopt);
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(app->recorded_follow_ups().calls().empty());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(RulesEngine, EveryMatchingProjectRuleActsInInsertionOrderAndTheLastOneWins) {
    auto app = FakeApp::create();
    add_project(*app, "p2");  // created first, so rowid order of projects differs from the rules'
    add_project(*app, "p1");
    add_clip(*app, "c1", "x");
    add_rule(*app, "x", "project", "p1");
    add_rule(*app, "y", "project", "inbox");  // no match
    add_rule(*app, "x", "project", "p2");

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(project_of(*app, "c1"), "p2");
    const auto events = app->events_named("clip-updated");
    // The first move is announced even though the second replaces it, and the order of the events
    // shows the order in which the rules acted.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, updated_payload("c1", "p1"));
    EXPECT_EQ(events[1].payload, updated_payload("c1", "p2"));
}

TEST(RulesEngine, ProjectActionThatChangesNoRowAnnouncesNothing) {
    struct Case {
        std::string name;
        std::string clip_id;  // the clip the pass is for
        std::string value;
    };
    const std::vector<Case> cases = {
        {"value that is no project id", "c1", "no-such-project"},
        {"clip deleted before the pass", "gone", "p1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        add_project(*app, "p1");
        // The clip starts out in p1, so a project that was cleared or overwritten by mistake would
        // show.
        add_clip(*app, "c1", "x", std::string("p1"));
        add_rule(*app, "x", "project", c.value);
        add_rule(*app, "x", "expire", "15");  // the pass goes on after it

        {
            ScopedFixedClock clock(kNow);
            apply_rules(*app, c.clip_id, "x", "text");
        }

        EXPECT_EQ(project_of(*app, "c1"), "p1");
        EXPECT_TRUE(app->events_named("clip-updated").empty());
        // In the other case the pass is for a clip without a row, so there is no expiry to look
        // at.
        if (c.clip_id == "c1") EXPECT_EQ(expiry_of(*app, "c1"), kNow + 15 * kMinute);
    }
}

TEST(RulesEngine, ExpireReadsAStrictSignedDecimalAndFallsBackToThirtyMinutes) {
    // The largest int64 holds 153,722,867,280,912 minutes of 60,000 ms with 55,807 ms to spare.
    // That many minutes can still be multiplied out, but adding kNow goes past the end, so the sum
    // has to be clamped as well as the product.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        std::string value;
        int64_t expires_at;
    };
    // A readable value is at most one sign followed by ASCII digits, with leading zeros allowed;
    // anything else gives 30 minutes. Zero and negative numbers are readable too, so -5 gives kNow
    // - 300,000 = 1,699,999,700,000, an expiry in the past, and not the fallback.
    const std::vector<Case> cases = {
        {"15", kNow + 15 * kMinute},
        {"+15", kNow + 15 * kMinute},
        {"-5", kNow - 5 * kMinute},
        {"0", kNow},
        {"007", kNow + 7 * kMinute},
        {" 15", kNow + 30 * kMinute},
        {"15 ", kNow + 30 * kMinute},
        {"15m", kNow + 30 * kMinute},
        {"1.5", kNow + 30 * kMinute},
        {"", kNow + 30 * kMinute},
        {"+", kNow + 30 * kMinute},
        {"-", kNow + 30 * kMinute},
        {"+-5", kNow + 30 * kMinute},
        {"abc", kNow + 30 * kMinute},
        {"\u0661\u0665", kNow + 30 * kMinute},            // non-ASCII digits
        {"9223372036854775808", kNow + 30 * kMinute},     // one past the int64 range
        {"-9223372036854775809", kNow + 30 * kMinute},
        {"9223372036854775807", kMax},                    // readable, but the expiry saturates
        {"-9223372036854775808", kMin},
        {"153722867280912", kMax},                        // minutes that overflow only when added to now
    };
    auto app = FakeApp::create();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.value + "\"");
        const std::string clip = "c" + std::to_string(++n);
        add_clip(*app, clip, "x");
        clear_rules(*app);
        add_rule(*app, "x", "expire", c.value);
        {
            ScopedFixedClock clock(kNow);
            apply_rules(*app, clip, "x", "text");
        }
        EXPECT_EQ(expiry_of(*app, clip), c.expires_at);
    }
    // Unlike a project move, a new expiry is not announced, so no case leaves an event.
    EXPECT_TRUE(app->events().empty());
}

TEST(RulesEngine, WebhookActionQueuesADeliveryForTheNamedWebhookOrTheGivenUrl) {
    auto app = FakeApp::create();
    // A rule's value is looked up as a webhook id and is taken for the URL itself when no row has
    // that id. The row's switch, project and type list play no part, so the first row is reached
    // though it is inactive and lists another type.
    ASSERT_TRUE(
        store::execute(app->raw_db(),
                       "INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at) VALUES "
                       "('wh-off', 'off', 'http://127.0.0.1:9/off', 'other', '[\"url\"]', 0, 1), "
                       "('', 'empty id', 'http://127.0.0.1:9/empty', NULL, '[]', 1, 1), "
                       "('wh-null', 'no list', 'http://127.0.0.1:9/null', NULL, NULL, 1, 1)"));
    add_clip(*app, "c1", "{\"a\": 1}");
    add_rule(*app, "a", "webhook", "wh-off");                   // switched off, other type list: still reached
    add_rule(*app, "a", "webhook", "http://127.0.0.1:9/given");  // no such id: the value is the URL
    add_rule(*app, "a", "webhook", "");                         // a row whose id is empty has no webhook id
    add_rule(*app, "a", "webhook", "wh-null");                  // a row the page cannot list: still reached

    {
        ScopedFixedClock clock(kNow);
        apply_rules(*app, "c1", "{\"a\": 1}", "json");
    }

    // The clip's JSON travels as a string with its quotes escaped, not as a nested object. The
    // text comparison also fixes the order of the keys.
    const std::string payload = "{\"clip_id\":\"c1\",\"content\":\"{\\\"a\\\": 1}\",\"content_type\":\"json\","
                                "\"source\":\"rule\",\"timestamp\":" +
                                std::to_string(kNow) + "}";
    const auto calls = app->recorded_follow_ups().calls_of("queue_webhook_delivery");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].values, (std::vector<std::string>{"wh-off", "c1", "http://127.0.0.1:9/off", payload}));
    EXPECT_EQ(calls[1].values, (std::vector<std::string>{"<none>", "c1", "http://127.0.0.1:9/given", payload}));
    EXPECT_EQ(calls[2].values, (std::vector<std::string>{"<none>", "c1", "http://127.0.0.1:9/empty", payload}));
    EXPECT_EQ(calls[3].values, (std::vector<std::string>{"wh-null", "c1", "http://127.0.0.1:9/null", payload}));
    EXPECT_TRUE(app->events().empty());
}

TEST(RulesEngine, DiscordRulesHandTheirMessageToTheFollowUps) {
    auto app = FakeApp::create();
    add_rule(*app, "hi", "discord", "https://discord.example/api/webhooks/1/token");
    add_rule(*app, "nothing", "discord", "https://discord.example/api/webhooks/2/token");

    // There is no row for c1 in this test: the message is made from the content given to the pass.
    // The second rule does not match, so its URL must not turn up.
    apply_rules(*app, "c1", "hi there", "text");

    const auto calls = app->recorded_follow_ups().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].task, "post_discord_message");
    // The values are the URL, the message with its heading, and the timeout in milliseconds.
    EXPECT_EQ(calls[0].values,
              (std::vector<std::string>{"https://discord.example/api/webhooks/1/token", kHeading + "hi there", "5000"}));
}

TEST(RulesEngine, DiscordPostsTheMessageAsJsonToTheRuleUrl) {
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    ScriptedHttpServer discord;
    discord.fallback({.status = 204});
    add_rule(*app, "hi", "discord", discord.url("/api/webhooks/1/token"));

    apply_rules(*app, "c1", "say \"hi\" \u2014 caf\u00e9\n\tdone", "text");

    const auto requests = discord.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/webhooks/1/token");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Comparing the body as text fixes the key order and the encoding: quotes, line feeds and tabs
    // are escaped, while characters beyond ASCII go out as plain UTF-8.
    EXPECT_EQ(requests[0].body,
              "{\"content\":\"**New clip (rule)**\\nsay \\\"hi\\\" \u2014 caf\u00e9\\n\\tdone\",\"username\":\"Brimel\"}");
}

TEST(RulesEngine, DiscordCutsTheContentAt1900BytesOnACharacterBoundary) {
    const std::string a1897(1897, 'a'), a1898(1898, 'a'), a1899(1899, 'a'), a1900(1900, 'a');
    struct Case {
        std::string name;
        std::string content;
        std::string sent;
    };
    // A character that would be split by the limit is dropped whole. 1898 letters and the three
    // bytes of the euro sign make 1901, so the cut falls back to 1898; with 1899 letters and a
    // two-byte character it falls back to 1899. A character that ends exactly at byte 1900 stays.
    const std::vector<Case> cases = {
        {"exactly 1900 bytes", a1900, a1900},
        {"1900 bytes ending in a two-byte character", a1898 + "\u00e9", a1898 + "\u00e9"},
        {"two-byte character across the limit", a1899 + "\u00e9", a1899},
        {"three-byte character across the limit", a1898 + "\u20ac" + "tail", a1898},
        {"four-byte character across the limit", a1897 + "\U0001F600", a1897},
        {"character right after the limit", a1900 + "\u00e9", a1900},
        {"long ASCII", std::string(5000, 'a'), a1900},
        {"short", "a", "a"},
    };
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    ScriptedHttpServer discord;
    discord.fallback(Reply{});
    add_rule(*app, "a", "discord", discord.url("/hook"));
    // One server collects the requests of all cases, so case i is request i. The count is checked
    // right after each pass, which works because the message is posted before apply_rules returns.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        apply_rules(*app, "c1", cases[i].content, "text");
        const auto requests = discord.requests();
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(discord_content(requests[i]), kHeading + cases[i].sent);
    }
}

TEST(RulesEngine, DiscordFailuresAndAnEndpointThatNeverAnswersDoNotStopThePass) {
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    add_clip(*app, "c1", "x");
    ScriptedHttpServer silent, failing, next;
    // The post to this server ends by its timeout, which the rules set to 5000 ms, so the test
    // takes about that long.
    silent.fallback({.never_answer = true});
    failing.fallback({.status = 500, .body = "boom"});
    next.fallback(Reply{});
    // The failures come in turn: no URL, a scheme that is not HTTP, a refused connection, an error
    // status and a server that stays silent. A working post and a project rule follow them, so a
    // pass that stopped at one of the failures would miss both.
    add_rule(*app, "x", "discord", "");
    add_rule(*app, "x", "discord", "file:///etc/hostname");
    add_rule(*app, "x", "discord", "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/refused");
    add_rule(*app, "x", "discord", failing.url("/hook"));
    add_rule(*app, "x", "discord", silent.url("/hook"));
    add_rule(*app, "x", "discord", next.url("/hook"));
    add_rule(*app, "x", "project", "inbox");

    apply_rules(*app, "c1", "x", "text");

    // Exactly one request also means that the post is not tried again after an error status.
    EXPECT_EQ(failing.request_count(), 1u);
    EXPECT_EQ(silent.request_count(), 1u);
    EXPECT_EQ(next.request_count(), 1u);
    EXPECT_EQ(project_of(*app, "c1"), "inbox");
}

TEST(RulesEngine, OnceTheRunTimeStopsNoDiscordPostLeaves) {
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    add_clip(*app, "c1", "x");
    ScriptedHttpServer discord;
    add_rule(*app, "x", "discord", discord.url("/hook"));
    add_rule(*app, "x", "project", "inbox");
    // The run time has to be stopped before the pass: a post depends on it, while the project
    // rule, which works on the database, still acts.
    ASSERT_TRUE(app->runtime().shutdown());

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(discord.request_count(), 0u);
    EXPECT_EQ(project_of(*app, "c1"), "inbox");
}

TEST(RulesEngine, NoActionHoldsTheDatabaseLockWhileItCallsOut) {
    auto app = FakeApp::create();
    // Declared after the app and so destroyed before it, together with the tasks that may still be
    // waiting for the app's lock.
    LockProbe probe(*app);
    auto follow_ups = std::make_shared<ProbingFollowUps>(probe);
    app->set_follow_ups(follow_ups);
    std::vector<bool> free_at_event;
    std::mutex mutex;
    // The listener is called during the pass. If the pass still held the lock here, a listener
    // that used the database could hang.
    app->listen("clip-updated", [&](const std::string&) {
        const bool free = probe.lock_is_free();
        std::lock_guard lock(mutex);
        free_at_event.push_back(free);
    });
    std::vector<bool> free_at_request;
    ScriptedHttpServer discord;
    // The handler runs while the pass waits for its answer, so it sees what the pass holds during
    // the request.
    discord.fallback([&](const ScriptedHttpServer::Request&) {
        const bool free = probe.lock_is_free();
        std::lock_guard lock(mutex);
        free_at_request.push_back(free);
        return Reply{};
    });
    add_clip(*app, "c1", "x");
    add_rule(*app, "x", "project", "inbox");
    add_rule(*app, "x", "webhook", "http://127.0.0.1:9/hook");
    add_rule(*app, "x", "discord", discord.url("/hook"));

    apply_rules(*app, "c1", "x", "text");

    std::lock_guard lock(mutex);
    // A single true in each list says that the call was made exactly once and that the lock was
    // free at that moment. An empty list would mean that the call did not come.
    EXPECT_EQ(free_at_event, std::vector<bool>{true});
    EXPECT_EQ(follow_ups->lock_free(), std::vector<bool>{true});
    EXPECT_EQ(free_at_request, std::vector<bool>{true});
}

TEST(RulesEngine, PoisonedLockBeforeThePassEndsItAtTheSwitch) {
    auto app = FakeApp::create();
    post_discord_for_real(*app);
    ScriptedHttpServer discord;
    add_clip(*app, "c1", "x");
    add_rule(*app, "x", "discord", discord.url("/hook"));
    add_rule(*app, "x", "project", "inbox");
    // The pass needs the lock to read the setting that switches rules on, so a poisoned lock ends
    // it there. That is why even the Discord rule, which needs nothing from the database, does not
    // act.
    app->db().mark_poisoned();

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(discord.request_count(), 0u);
    EXPECT_EQ(project_of(*app, "c1"), std::nullopt);
    EXPECT_TRUE(app->events().empty());
}

TEST(RulesEngine, PoisonedLockDuringThePassSkipsTheDatabaseActionsOnly) {
    auto app = FakeApp::create();
    const auto follow_ups = post_discord_for_real(*app);
    ScriptedHttpServer poisoner, later;
    // Poisoning the lock from the handler of the first post puts it after the rules were read and
    // before the second rule acts.
    poisoner.fallback([&](const ScriptedHttpServer::Request&) {
        app->db().mark_poisoned();
        return Reply{};
    });
    later.fallback(Reply{});
    add_clip(*app, "c1", "x");
    add_rule(*app, "x", "discord", poisoner.url("/hook"));
    add_rule(*app, "x", "project", "inbox");
    add_rule(*app, "x", "expire", "15");
    add_rule(*app, "x", "webhook", "http://127.0.0.1:9/hook");
    add_rule(*app, "x", "discord", later.url("/hook"));

    apply_rules(*app, "c1", "x", "text");

    EXPECT_EQ(poisoner.request_count(), 1u);
    EXPECT_EQ(project_of(*app, "c1"), std::nullopt);
    EXPECT_EQ(expiry_of(*app, "c1"), std::nullopt);
    EXPECT_TRUE(app->events().empty());
    // A webhook rule has to look its value up in the database, so it is skipped along with the
    // project and expire rules, even though its value is a URL. The two posts need no lookup and
    // both go out.
    EXPECT_TRUE(follow_ups->calls_of("queue_webhook_delivery").empty());
    EXPECT_EQ(follow_ups->calls_of("post_discord_message").size(), 2u);
    EXPECT_EQ(later.request_count(), 1u);
}

TEST(WebhookPayload, HoldsTheClipAndTheTimeOfTheCallInKeyOrder) {
    const std::string long_content(5000, 'z');
    ScopedFixedClock clock(kNow);
    // The call takes the timestamp from the clock itself and gets no time as an argument, so the
    // clock has to be fixed first.
    const auto payload = outbound::build_webhook_payload("id-1", "line\n\"q\"", "code", "brimel");
    EXPECT_EQ(to_json_text(payload), "{\"clip_id\":\"id-1\",\"content\":\"line\\n\\\"q\\\"\",\"content_type\":\"code\","
                                     "\"source\":\"brimel\",\"timestamp\":" +
                                         std::to_string(kNow) + "}");
    // The content goes whole, however long.
    EXPECT_EQ(outbound::build_webhook_payload("id-2", long_content, "text", "rule")["content"], long_content);
}

}  // namespace
}  // namespace brimel::rules
