// The webhook commands through the dispatcher, as the page calls them: the stored rows and the
// answers, deliveries listed, counted, retried and deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/delivery_store.hpp"
#include "support/delivery_rows.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"
#include "util/clock.hpp"

namespace brimel::commands {
namespace {

using test::add_delivery_row;
using test::call;
using test::error_of;
using test::FakeApp;
using Reply = test::ScriptedHttpServer::Reply;

// Stands for 2023-11-14 22:13:20 UTC. The first test repeats this number as the digits of
// created_at inside a string literal, so the two have to be changed together.
constexpr int64_t kNow = 1'700'000'000'000;

// A failed call becomes a JSON string holding its error text, so a later comparison fails with the
// reason in its output, where dereferencing an error result would not be valid.
SortedJson answer(const Result<std::string>& r) {
    return r ? SortedJson::parse(*r) : SortedJson("<error: " + r.error() + ">");
}

// Keeps the order of the list and its duplicates, so comparing the result checks the order and
// what was left out as well as what is there.
std::vector<std::string> ids_in(const SortedJson& list) {
    std::vector<std::string> ids;
    for (const auto& item : list) ids.push_back(item["id"]);
    return ids;
}

class WebhookCommands : public testing::Test {
protected:
    // The URL ends in the name, which lets a test predict it from the name alone. Leaving out the
    // project sends an explicit JSON null for projectId, not a missing key.
    Result<std::string> create(const std::string& name, std::vector<std::string> types,
                               SortedJson project = nullptr) {
        return call(*app, "create_webhook",
                    {{"name", name}, {"url", "http://127.0.0.1:9/" + name}, {"projectId", project},
                     {"contentTypes", types}});
    }
    sqlite3* db() { return app->raw_db(); }

    // GoogleTest builds a new fixture object for each test, so the rows, events and poisoned lock
    // of one test do not reach the next.
    std::unique_ptr<FakeApp> app = FakeApp::create();
};

TEST_F(WebhookCommands, CreateAnswersTheStoredWebhookAndTheListIsOldestFirst) {
    // Held in an optional so that the emplace further down ends this fixed clock before it starts
    // the next one; two scoped clocks are then not alive at once.
    std::optional<ScopedFixedClock> clock(kNow);
    const auto first = create("first", {});
    // Compared as text, not as parsed JSON, so the key order and the compact spacing are part of
    // what is checked. The id is new on each run and is therefore taken from the answer itself and
    // spliced into the expected text.
    EXPECT_EQ(*first, R"({"id":")" + answer(first)["id"].get<std::string>() +
                          R"(","name":"first","url":"http://127.0.0.1:9/first","project_id":null,"content_types":[],)"
                          R"("is_active":true,"created_at":1700000000000})");
    clock.emplace(kNow + 1);
    // The repeated "url" is deliberate: the list must come back with its order and its duplicate
    // kept, both in the column and in the answer.
    ASSERT_TRUE(create("second", {"url", "code", "url"}, "inbox"));
    // Reads the column itself, since the answers alone would not show that an empty list is stored
    // as the text [] and not as NULL.
    EXPECT_EQ(
        store::query_single_value<std::string>(db(), "SELECT content_types FROM webhooks WHERE name = 'first'").value(),
        "[]");
    EXPECT_EQ(store::query_single_value<std::string>(db(), "SELECT content_types FROM webhooks WHERE name = 'second'")
                  .value(),
              R"(["url","code","url"])");

    // The webhooks were created one millisecond apart, at kNow and kNow + 1, so oldest first has
    // exactly one right order.
    const auto listed = answer(call(*app, "get_webhooks"));
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    EXPECT_EQ(listed[0]["name"], "first");
    EXPECT_EQ(listed[1]["name"], "second");
    EXPECT_EQ(listed[1]["project_id"], "inbox");
    EXPECT_EQ(listed[1]["content_types"], SortedJson({"url", "code", "url"}));
    EXPECT_EQ(listed[1]["created_at"], kNow + 1);
}

TEST_F(WebhookCommands, RowsAreReadAsStoredAndUnreadableOnesLeftOut) {
    // Three kinds of bad content_types: text that is not JSON, a JSON array with a number among
    // its strings, and NULL. The first two still give a webhook, with an empty list of types; the
    // NULL one drops the whole row from the answer.
    test::add_webhook_row(db(), "bare word", "http://h/", std::string("not json"), true, 1);
    test::add_webhook_row(db(), "mixed", "http://h/", std::string(R"(["url",1])"), true, 2);
    test::add_webhook_row(db(), "null types", "http://h/", nullptr, true, 3);
    // Any number but zero has to read as active; the 7 must come back as the JSON value true, not
    // as a number.
    ASSERT_TRUE(store::execute(db(), "UPDATE webhooks SET is_active = 7 WHERE id = 'mixed'"));
    const auto listed = answer(call(*app, "get_webhooks"));
    EXPECT_EQ(ids_in(listed), (std::vector<std::string>{"bare word", "mixed"}));
    EXPECT_EQ(listed[0]["content_types"], SortedJson::array());
    // One wrong element empties the whole list; the valid "url" beside the 1 is not kept.
    EXPECT_EQ(listed[1]["content_types"], SortedJson::array());
    EXPECT_EQ(listed[1]["is_active"], true);
}

TEST_F(WebhookCommands, DeleteAndToggleAnswerNullAlsoForAnUnknownId) {
    const std::string id = answer(create("hook", {}))["id"];
    // This row refers to the webhook, so the delete below has a dependent delivery to deal with.
    const auto delivery = add_delivery_row(db(), {.webhook_id = id});
    EXPECT_EQ(call(*app, "toggle_webhook", {{"id", id}, {"active", false}}), "null");
    EXPECT_EQ(answer(call(*app, "get_webhooks"))[0]["is_active"], false);
    // Neither command tells whether a row matched: an unknown id and a second delete get the same
    // null as a change that took effect.
    EXPECT_EQ(call(*app, "toggle_webhook", {{"id", "nobody"}, {"active", true}}), "null");
    EXPECT_EQ(call(*app, "delete_webhook", {{"id", id}}), "null");
    EXPECT_EQ(call(*app, "delete_webhook", {{"id", id}}), "null");
    EXPECT_TRUE(answer(call(*app, "get_webhooks")).empty());
    // Its deliveries stay, without the webhook.
    const auto deliveries = answer(call(*app, "get_webhook_deliveries"));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0]["id"], delivery);
    EXPECT_TRUE(deliveries[0]["webhookId"].is_null());
}

TEST_F(WebhookCommands, DeliveriesAreListedNewestFirstFiftyUnlessToldAndCounted) {
    // Every fifth row is dead: of 1 to 55 that makes 11 dead (5, 10, up to 55) and 44 pending.
    // created_at equals the number in the id, so d55 is the newest.
    for (int64_t i = 1; i <= 55; ++i)
        add_delivery_row(db(), {.id = "d" + std::to_string(i), .status = std::string(i % 5 ? "pending" : "dead"),
                                .created_at = i});
    // With created_at 0 this is the oldest of 56 rows, so it falls outside the default page but is
    // still counted in the statistics.
    add_delivery_row(db(), {.id = "ok", .status = std::string("delivered"), .created_at = 0});
    const auto fifty = answer(call(*app, "get_webhook_deliveries"));
    // The fifty newest run from d55 down to d6; d5 to d1 and "ok" are cut off.
    ASSERT_EQ(fifty.size(), 50u);
    EXPECT_EQ(fifty[0]["id"], "d55");
    EXPECT_EQ(fifty[49]["id"], "d6");
    // An explicit null counts as no limit given and falls back to fifty. Zero is taken literally
    // and gives an empty list, while a negative number lifts the limit and returns all 56 rows.
    EXPECT_EQ(answer(call(*app, "get_webhook_deliveries", {{"limit", nullptr}})).size(), 50u);
    EXPECT_EQ(answer(call(*app, "get_webhook_deliveries", {{"limit", 3}})).size(), 3u);
    EXPECT_EQ(call(*app, "get_webhook_deliveries", {{"limit", 0}}), "[]");
    EXPECT_EQ(answer(call(*app, "get_webhook_deliveries", {{"limit", -1}})).size(), 56u);
    // Counts the whole table, not the page of fifty: 44 + 1 + 11 = 56.
    EXPECT_EQ(call(*app, "get_webhook_delivery_stats"), R"({"pending":44,"delivered":1,"dead":11})");
}

TEST_F(WebhookCommands, RetryResetsAndAttemptsAtOnceButLeavesADeliveredOneAlone) {
    test::ScriptedHttpServer receiver;
    receiver.route("POST", "/hook", [](const auto&) { return Reply{.status = 204}; });
    // Starts with five attempts and an old error, so that a retry which merely carried on counting
    // would show up as 6 in the row.
    const auto dead = add_delivery_row(db(), {.url = receiver.url("/hook"), .status = std::string("dead"),
                                              .attempt = int64_t{5}, .error_message = std::string("HTTP 500")});
    const auto delivered = add_delivery_row(db(), {.url = receiver.url("/hook"), .status = std::string("delivered")});

    // The delivered row points at the same receiver as the dead one; if it were sent again, the
    // request count below would be 2.
    EXPECT_EQ(call(*app, "retry_webhook_delivery", {{"id", delivered}}), "false");
    EXPECT_EQ(call(*app, "retry_webhook_delivery", {{"id", "nobody"}}), "false");
    EXPECT_EQ(call(*app, "retry_webhook_delivery", {{"id", dead}}), "true");
    // The receiver and the row are looked at only once the event has come, so the checks do not
    // depend on the attempt being over when the command answers.
    ASSERT_TRUE(app->wait_for_events("webhook-delivery-updated", 1));
    EXPECT_EQ(app->events_named("webhook-delivery-updated")[0].payload,
              R"({"id":")" + dead + R"(","status":"delivered"})");
    EXPECT_EQ(receiver.request_count(), 1u);
    const auto row = test::read_delivery(db(), dead);
    EXPECT_EQ(row->status, "delivered");
    // The count was reset from 5 and then raised by the one attempt just made.
    EXPECT_EQ(row->attempt, 1);

    // Unlike delete_webhook, this command reports whether a row was there: true the first time,
    // false once it is gone.
    EXPECT_EQ(call(*app, "delete_webhook_delivery", {{"id", dead}}), "true");
    EXPECT_EQ(call(*app, "delete_webhook_delivery", {{"id", dead}}), "false");
}

TEST_F(WebhookCommands, APoisonedLockAnswersItsTextEverywhere) {
    app->db().mark_poisoned();
    // Each command gets the arguments it needs, so the answer is the lock's error and not a
    // complaint about a missing argument. A new webhook command belongs in this list.
    const std::vector<std::pair<std::string, SortedJson>> calls = {
        {"get_webhooks", SortedJson::object()},
        {"create_webhook", {{"name", "n"}, {"url", "u"}, {"contentTypes", SortedJson::array()}}},
        {"delete_webhook", {{"id", "x"}}},
        {"toggle_webhook", {{"id", "x"}, {"active", true}}},
        {"get_webhook_deliveries", SortedJson::object()},
        {"get_webhook_delivery_stats", SortedJson::object()},
        {"retry_webhook_delivery", {{"id", "x"}}},
        {"delete_webhook_delivery", {{"id", "x"}}},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(error_of(call(*app, name, args)), "poisoned lock: another task failed inside") << name;
}

TEST_F(WebhookCommands, AFailedStatementAnswersTheDatabasesText) {
    // Removing the table makes the statements themselves fail while the lock stays usable, which
    // separates this error path from the one in the test above.
    ASSERT_TRUE(store::execute(db(), "DROP TABLE webhook_deliveries"));
    EXPECT_EQ(error_of(call(*app, "get_webhook_delivery_stats")), "no such table: webhook_deliveries");
    EXPECT_EQ(error_of(call(*app, "retry_webhook_delivery", {{"id", "x"}})), "no such table: webhook_deliveries");
}

}  // namespace
}  // namespace brimel::commands
