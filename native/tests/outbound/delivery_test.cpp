// Delivery attempts against local receivers: what each answer (or its absence) writes into the row,
// the backoff between attempts until the delivery is dead, the event the page gets, and the retry
// loop's passes. The clock is pinned, so every scheduled time is exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "outbound/delivery.hpp"
#include "outbound/delivery_store.hpp"
#include "store/clip_deletion.hpp"
#include "store/clip_store.hpp"
#include "support/client_error_text.hpp"
#include "support/delivery_rows.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"
#include "util/clock.hpp"

namespace brimel::outbound {
namespace {

using test::add_delivery_row;
using test::ScriptedHttpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

// Backoff times below are written as offsets from this instant.
constexpr int64_t kNow = 1'700'000'000'000;
// The event's name is part of what the page listens for, so it is spelled out here.
const std::string kEvent = "webhook-delivery-updated";

// Members are destroyed in reverse order: the clock is released first, then the application goes,
// and the receiver last, so work still running in the application never outlives the server it
// posts to.
class Delivery : public testing::Test {
protected:
    void SetUp() override {
        // One route per status, its path being the number, so a test picks an answer through the
        // URL alone. The status is captured by value because the handler outlives the loop
        // variable.
        for (int status : {200, 204, 299, 300, 404, 500})
            receiver.route("POST", "/" + std::to_string(status), [status](const auto&) { return Reply{.status = status}; });
    }
    sqlite3* db() { return app->raw_db(); }
    // With the default attempt of 0 the row looks like one just queued, and the first call to
    // deliver_webhook makes it attempt 1.
    std::string pending_row(const std::string& url, int64_t attempt = 0) {
        return add_delivery_row(db(), {.url = url, .attempt = attempt});
    }
    std::string closed_port_url() { return "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/"; }
    // The payloads keep their order, so tests can compare the whole sequence of outcomes.
    std::vector<std::string> event_payloads() {
        std::vector<std::string> out;
        for (const auto& e : app->events_named(kEvent)) out.push_back(e.payload);
        return out;
    }
    // Builds the exact event text: the id and the new status, nothing else.
    static std::string event(const std::string& id, const std::string& status) {
        return R"({"id":")" + id + R"(","status":")" + status + R"("})";
    }

    ScriptedHttpServer receiver;
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    ScopedFixedClock clock{kNow};
};

TEST_F(Delivery, TheReceiversStatusDecidesTheOutcome) {
    struct Case {
        int status;
        std::string after;
        std::optional<std::string> message;
    };
    // 299 and 300 are the two sides of the boundary: the 2xx range is a success, and the rest seen
    // here is a failure with the message "HTTP " and the number. A failed first attempt stays
    // pending.
    for (const auto& c : std::vector<Case>{{200, "delivered", std::nullopt},
                                           {204, "delivered", std::nullopt},
                                           {299, "delivered", std::nullopt},
                                           {300, "pending", "HTTP 300"},
                                           {404, "pending", "HTTP 404"},
                                           {500, "pending", "HTTP 500"}}) {
        SCOPED_TRACE(c.status);
        const auto id = pending_row(receiver.url("/" + std::to_string(c.status)));
        deliver_webhook(*app, id);
        const auto row = test::read_delivery(db(), id);
        EXPECT_EQ(row->status, c.after);
        EXPECT_EQ(row->attempt, 1);
        EXPECT_EQ(row->status_code, c.status);
        EXPECT_EQ(row->error_message, c.message);
        // A first failure is due again at once: the next pass of the loop takes it.
        EXPECT_EQ(row->next_retry_at, c.after == "pending" ? std::optional<int64_t>(kNow) : std::nullopt);
        EXPECT_EQ(app->events_named(kEvent).back().payload, event(id, c.after));
    }
}

// A redirect is never followed: the payload reaches the address entered or nobody, and a 3xx is
// a failure naming where it pointed. Followed, 301 to 303 came back as a GET without the payload,
// and 307 or 308 handed the payload on to a plain http address.
TEST_F(Delivery, ARedirectIsAFailureAndItsTargetGetsNothing) {
    // A second server stands at the end of the redirect. It answers both GET and POST, so a
    // followed redirect is recorded whichever method it arrives with.
    ScriptedHttpServer landing;
    for (const char* method : {"GET", "POST"})
        landing.route(method, "/landing", [](const auto&) { return Reply{.status = 200}; });
    // Plain HTTP behind an https address: a TLS handshake there fails.
    const std::string https_landing = "https://127.0.0.1:" + std::to_string(landing.port()) + "/landing";
    struct Case {
        int status;
        std::optional<std::string> location;
        std::string message;
    };
    // Five statuses with two targets each, plus the two cases added below, make twelve.
    std::vector<Case> cases;
    for (int status : {301, 302, 303, 307, 308})
        for (const auto& target : {landing.url("/landing"), https_landing})
            cases.push_back({status, target,
                             "HTTP " + std::to_string(status) + " (redirect to " + target + " not followed)"});
    // A relative Location is quoted as sent; without one the status alone is told.
    cases.push_back({302, "/moved", "HTTP 302 (redirect to /moved not followed)"});
    cases.push_back({302, std::nullopt, "HTTP 302"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " to " + c.location.value_or("<none>"));
        Reply moved{.status = c.status};
        if (c.location) moved.headers.push_back({"Location", *c.location});
        // One reply is queued for each case, all on the same path, so the replies must be used up
        // in step with the deliveries.
        receiver.enqueue("POST", "/moved", moved);
        const size_t asked = receiver.request_count();
        // Both servers keep their requests across the cases, so each case looks only at what
        // arrived after these counts.
        const size_t landed_before = landing.request_count();
        const auto id = pending_row(receiver.url("/moved"));
        deliver_webhook(*app, id);
        const auto row = test::read_delivery(db(), id);
        EXPECT_EQ(row->status, "pending");
        EXPECT_EQ(row->status_code, c.status);
        EXPECT_EQ(row->error_message, c.message);
        EXPECT_EQ(receiver.request_count(), asked + 1);
        std::vector<std::string> landed;
        const auto arrived = landing.requests();
        // Method and body are collected instead of a bare count, so a failure tells whether the
        // payload reached the target.
        for (size_t i = landed_before; i < arrived.size(); ++i)
            landed.push_back(arrived[i].method + " " + arrived[i].body);
        EXPECT_THAT(landed, testing::IsEmpty());
    }
}

TEST_F(Delivery, FailedAttemptsBackOffAndTheFifthMakesTheDeliveryDead) {
    const auto id = pending_row(receiver.url("/500"));
    // Indexed by attempt - 1: the first failure waits 0, the second 30'000, the third 120'000 and
    // the fourth 600'000; the fifth has no next time because the delivery is dead.
    const std::vector<std::optional<int64_t>> waits = {0, 30'000, 120'000, 600'000, std::nullopt};
    for (int32_t attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // Called directly, the attempt is made although the clock stands still and the scheduled
        // time, from the second failure on, lies ahead. Only the retry pass heeds the schedule.
        deliver_webhook(*app, id);
        const auto row = test::read_delivery(db(), id);
        EXPECT_EQ(row->attempt, attempt);
        EXPECT_EQ(row->status, attempt < 5 ? "pending" : "dead");
        const auto wait = waits[static_cast<size_t>(attempt - 1)];
        EXPECT_EQ(row->next_retry_at, wait ? std::optional<int64_t>(kNow + *wait) : std::nullopt);
    }
    // Dead is left alone: no post and no event.
    deliver_webhook(*app, id);
    // Five requests after six calls: the last call found the row dead and returned before posting.
    EXPECT_EQ(receiver.request_count(), 5u);
    EXPECT_EQ(event_payloads(), (std::vector<std::string>{event(id, "pending"), event(id, "pending"),
                                                          event(id, "pending"), event(id, "pending"),
                                                          event(id, "dead")}));
}

TEST_F(Delivery, TheBackoffTableAndTheLimitIgnoreTheStoredMaximum) {
    // Attempts below 1 have no place in the table and get the longest wait, 3'600'000, while 5 and
    // above get none.
    for (const auto& [attempt, at] : std::vector<std::pair<int32_t, std::optional<int64_t>>>{
             {-4, kNow + 3'600'000}, {0, kNow + 3'600'000}, {1, kNow}, {2, kNow + 30'000},
             {3, kNow + 120'000}, {4, kNow + 600'000}, {5, std::nullopt}, {6, std::nullopt}})
        EXPECT_EQ(next_retry_at(attempt, kNow), at) << attempt;

    // Four attempts are behind this row and it allows seven, yet the failure of the fifth ends it:
    // the limit comes from the code, not from the column.
    const auto id = add_delivery_row(db(), {.url = receiver.url("/404"), .attempt = int64_t{4},
                                            .max_attempts = int64_t{7}});
    deliver_webhook(*app, id);
    EXPECT_EQ(test::read_delivery(db(), id)->status, "dead");
}

TEST_F(Delivery, EveryAttemptPostsTheStoredPayloadUnchanged) {
    // The payload holds a non-ASCII letter and quotes, and its keys are not in a sorted order a
    // rewrite might restore from scratch; the text compared below would show any new serialisation
    // that differs.
    queue_webhook_delivery(*app, std::nullopt, "clip-1", receiver.url("/500"),
                           OrderedJson{{"clip_id", "clip-1"}, {"content", "héllo \"x\""}, {"timestamp", 5}});
    // Queueing makes the first attempt by itself. Waiting for its event ensures that the outcome
    // is written before the second attempt is started by hand.
    ASSERT_TRUE(app->wait_for_events(kEvent, 1));
    const auto rows = list_deliveries(db(), -1).value();
    ASSERT_EQ(rows.size(), 1u);
    deliver_webhook(*app, rows[0].id);
    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.body, R"({"clip_id":"clip-1","content":"héllo \"x\"","timestamp":5})");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
}

TEST_F(Delivery, WithoutAnAnswerTheClientsTextIsStoredAndNoStatusCode) {
    // 50 * 1024 * 1024 is 52'428'800 bytes, far above the 65'536 the client accepts. The routes
    // hold a reference to this string, which lives until the test body ends.
    const std::string huge(50 * 1024 * 1024, 'x');
    receiver.route("POST", "/huge", [&huge](const auto&) { return Reply{.body = huge}; });
    // A chunked answer announces no total length in its headers, so the limit has to hold while
    // the body is being read.
    receiver.route("POST", "/huge-chunked", [&huge](const auto&) {
        return Reply{.headers = {{"Transfer-Encoding", "chunked"}}, .body = huge};
    });
    struct Case {
        std::string url;
        std::string text;  // a part of the stored message
    };
    // Two groups that end alike: addresses that give no connection or no usable URL, and answers
    // that are cut off for their size. The fragment "onnect" fits the word with either a capital
    // or a small first letter.
    for (const auto& c : std::vector<Case>{
             {closed_port_url(), "onnect"},
             {"file:///etc/passwd", "file"},
             {"ftp://127.0.0.1:9/x", "ftp"},
             {"gopher://127.0.0.1:9/", "gopher"},
             {"", "URL"},
             {"not a url", "URL"},
             {receiver.url("/huge"), "exceeds the limit of 65536 bytes"},
             {receiver.url("/huge-chunked"), "exceeds the limit of 65536 bytes"},
         }) {
        SCOPED_TRACE(c.url);
        // An earlier attempt's status does not survive one without an answer.
        const auto id = add_delivery_row(db(), {.url = c.url, .attempt = int64_t{1}, .status_code = int64_t{500}});
        deliver_webhook(*app, id);
        const auto row = test::read_delivery(db(), id);
        EXPECT_EQ(row->status, "pending");
        EXPECT_EQ(row->attempt, 2);
        // An answer that is too large counts as no answer: although the receiver replied, no
        // status code is kept.
        EXPECT_EQ(row->status_code, std::nullopt);
        EXPECT_THAT(row->error_message.value_or(""), HasSubstr(c.text));
        // The first line of the file named above would contain this text, so its absence shows
        // that no file content reached the stored message.
        EXPECT_THAT(row->error_message.value_or(""), Not(HasSubstr("root:")));
    }
}

TEST_F(Delivery, AReceiverThatIsDownGetsTheDeliveryFromTheRetryOnceItIsBackOnItsPort) {
    // The URL is taken while the receiver is up, because its port has to stay the same through the
    // outage.
    const std::string url = receiver.url("/200");
    const std::string payload = R"({"clip_id":"clip-9","content":"while down"})";
    const auto id = add_delivery_row(db(), {.url = url, .payload = payload, .attempt = int64_t{0}});
    receiver.go_down();
    deliver_webhook(*app, id);
    auto row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->attempt, 1);
    EXPECT_EQ(row->status_code, std::nullopt);
    // The expected text is the client's own for the same request, so the test does not depend on
    // its wording. The elapsed time differs from one call to the next and is removed from both
    // sides.
    EXPECT_EQ(test::without_elapsed_time(row->error_message.value_or("<none>")),
              test::without_elapsed_time(test::client_error_text(delivery_request(url, payload, {}))));
    EXPECT_EQ(row->next_retry_at, kNow);

    receiver.come_back();
    // The first failure schedules the row at kNow and the clock has not moved, so this pass finds
    // it due without any waiting.
    run_retry_pass(*app);
    row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "delivered");
    EXPECT_EQ(row->attempt, 2);
    EXPECT_EQ(row->status_code, 200);
    EXPECT_EQ(row->error_message, std::nullopt);
    // One request in total: the attempt made during the outage reached nobody.
    ASSERT_EQ(receiver.request_count(), 1u);
    EXPECT_EQ(receiver.requests()[0].body, payload);
    EXPECT_EQ(event_payloads(), (std::vector<std::string>{event(id, "pending"), event(id, "delivered")}));
}

TEST_F(Delivery, AReceiverThatNeverAnswersTimesOutAfterTenSeconds) {
    // The receiver accepts the request and stays silent, so only the client's own time limit can
    // end the attempt. This test therefore really waits, whatever the pinned clock says.
    receiver.route("POST", "/silent", [](const auto&) { return Reply{.never_answer = true}; });
    const auto id = pending_row(receiver.url("/silent"));
    deliver_webhook(*app, id);
    const auto row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->status_code, std::nullopt);
    EXPECT_THAT(row->error_message.value_or(""), HasSubstr("timed out after 10"));
}

TEST_F(Delivery, OnlyPendingRowsArePostedAndAMissingOneIsNoError) {
    const auto delivered = add_delivery_row(db(), {.url = receiver.url("/200"), .status = std::string("delivered")});
    const auto dead = add_delivery_row(db(), {.url = receiver.url("/200"), .status = std::string("dead")});
    // Both stored rows point at a route that would answer 200, so a post made by mistake would be
    // counted as well as reported by an event.
    for (const auto& id : {delivered, dead, std::string("nobody")}) deliver_webhook(*app, id);
    EXPECT_EQ(receiver.request_count(), 0u);
    EXPECT_TRUE(app->events_named(kEvent).empty());
}

TEST_F(Delivery, ADeliveryDeletedInFlightStillTellsThePage) {
    // The delay holds the answer back long enough for the deletion to come between the request and
    // its outcome.
    receiver.route("POST", "/slow", [](const auto&) { return Reply{.status = 500, .delay = 300ms}; });
    const auto id = pending_row(receiver.url("/slow"));
    std::thread attempt([&] { deliver_webhook(*app, id); });
    // The request's arrival proves that the attempt has already read the row; deleting it earlier
    // would test a missing row instead.
    ASSERT_TRUE(receiver.wait_for_requests(1));
    ASSERT_TRUE(delete_delivery(db(), id).value());
    attempt.join();
    EXPECT_EQ(get_delivery(db(), id).value(), std::nullopt);
    // The status in the event comes from the attempt's outcome and not from the row, which no
    // longer exists when the outcome is written.
    EXPECT_EQ(event_payloads(), std::vector<std::string>{event(id, "pending")});
}

TEST_F(Delivery, AClipDeletedWhileItsDeliveryIsInFlightTakesItsRowsForGood) {
    receiver.route("POST", "/slow", [](const auto&) { return Reply{.status = 200, .delay = 300ms}; });
    ASSERT_TRUE(store::insert_clip(db(), store::ClipRow{.id = "clip-1", .content = "x", .content_type = "text"}));
    // The request for this row is held back for 300ms, which leaves room for the deletion before
    // the 200 arrives.
    const auto in_flight = pending_row(receiver.url("/slow"));
    // Its next attempt due now, for the pass after the deletion.
    add_delivery_row(db(), {.url = receiver.url("/200"), .next_retry_at = kNow});
    std::thread attempt([&] { deliver_webhook(*app, in_flight); });
    ASSERT_TRUE(receiver.wait_for_requests(1));
    {
        // The braces give the database lock back before the join; an attempt waiting for that lock
        // could otherwise never finish.
        auto guard = app->db().lock_even_if_poisoned();
        // A failed deletion becomes -1, so it cannot be confused with a count of 0 clips.
        ASSERT_EQ(store::delete_clip(guard->get(), "clip-1").value_or(-1), 1);
    }
    attempt.join();
    run_retry_pass(*app);
    // Neither the late outcome nor the retry pass brings a row back, and the single request below
    // shows that the second delivery was not posted.
    EXPECT_TRUE(test::stored_payloads(db()).empty());
    EXPECT_EQ(receiver.request_count(), 1u);
}

TEST_F(Delivery, AnAttemptCutShortByTheProgramsEndStoresNothing) {
    receiver.route("POST", "/silent", [](const auto&) { return Reply{.never_answer = true}; });
    const auto id = pending_row(receiver.url("/silent"));
    std::thread attempt([&] { deliver_webhook(*app, id); });
    ASSERT_TRUE(receiver.wait_for_requests(1));
    // Shutting down ends the wait for the silent receiver, so the join below returns.
    app->runtime().shutdown();
    attempt.join();
    const auto row = test::read_delivery(db(), id);
    // The cut attempt is not counted as a failure. The row stays pending at attempt 0, which is
    // the state the retry loop's first pass picks up as stranded in a later run.
    EXPECT_EQ(row->attempt, 0);
    EXPECT_EQ(row->error_message, std::nullopt);
    EXPECT_TRUE(app->events_named(kEvent).empty());
}

TEST_F(Delivery, QueueingStoresTheRowAndMakesTheFirstAttemptOnItsOwn) {
    queue_webhook_delivery(*app, std::nullopt, "clip-9", receiver.url("/204"), OrderedJson{{"clip_id", "clip-9"}});
    // The attempt runs apart from the call that queued it, so the row's status is settled only
    // once the event is there.
    ASSERT_TRUE(app->wait_for_events(kEvent, 1));
    const auto rows = list_deliveries(db(), -1).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clip_id, "clip-9");
    EXPECT_EQ(rows[0].webhook_id, std::nullopt);
    EXPECT_EQ(rows[0].status, "delivered");
    EXPECT_EQ(rows[0].status_code, 204);
}

TEST_F(Delivery, QueueingStoresNothingWithoutAUsableDatabase) {
    // The rows are still read through the raw handle afterwards, which does not pass through the
    // poisoned lock.
    app->db().mark_poisoned();
    queue_webhook_delivery(*app, std::nullopt, "c", receiver.url("/200"), OrderedJson::object());
    EXPECT_TRUE(test::stored_payloads(db()).empty());

    // A second application is used because the first one's database stays poisoned; here the lock
    // works and the insert itself fails.
    auto healthy = test::FakeApp::create();
    ASSERT_TRUE(store::execute(healthy->raw_db(), "DROP TABLE webhook_deliveries"));
    testing::internal::CaptureStderr();
    queue_webhook_delivery(*healthy, std::nullopt, "c", receiver.url("/200"), OrderedJson::object());
    // The message is expected as soon as the call returns, so the insert has to run before that
    // and not in the background. Without a stored row nothing is posted either.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[outbound] insert delivery failed: no such table: webhook_deliveries\n");
    EXPECT_EQ(receiver.request_count(), 0u);
}

TEST_F(Delivery, ARetryPassTakesTheOldestTwentyDueOneAtATime) {
    std::atomic<int> in_flight{0}, most{0};
    receiver.route("POST", "/count", [&](const ScriptedHttpServer::Request&) {
        const int now = ++in_flight;
        // Raises the highest count seen without a lock: a failed exchange reloads seen, and the
        // loop ends once the stored value is at least as high as now.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
        // Keeps each request open for a while, so that posts made in parallel would overlap and be
        // counted.
        std::this_thread::sleep_for(20ms);
        --in_flight;
        return Reply{.status = 200};
    });
    // Five more rows than one pass takes. The payload is the creation number, so the bodies
    // received tell which rows were chosen and in what order.
    for (int i = 1; i <= 25; ++i)
        add_delivery_row(db(), {.url = receiver.url("/count"), .payload = std::to_string(i),
                                .next_retry_at = kNow - 1, .created_at = i});
    // A first attempt that has not run belongs to its own task, not to the loop.
    add_delivery_row(db(), {.url = receiver.url("/count"), .payload = "fresh", .attempt = int64_t{0},
                            .next_retry_at = kNow, .created_at = 0, .updated_at = kNow});
    run_retry_pass(*app);
    std::vector<std::string> bodies;
    for (const auto& r : receiver.requests()) bodies.push_back(r.body);
    std::vector<std::string> oldest;
    for (int i = 1; i <= 20; ++i) oldest.push_back(std::to_string(i));
    // Rows 21 to 25 are left for a later pass. "fresh" is the oldest of all and would head the
    // list if the pass took it.
    EXPECT_EQ(bodies, oldest);
    EXPECT_EQ(most.load(), 1);
}

TEST_F(Delivery, ARetryPassKeepsTheNewestFinishedDeliveriesAndEveryPendingOne) {
    // Three finished rows too many, so payloads "1", "2" and "3" have to go.
    const int64_t finished = kKeptFinishedDeliveries + 3;
    // Delivered and dead rows alternate, which shows that one limit covers both together and not
    // each status by itself.
    for (int64_t i = 1; i <= finished; ++i)
        add_delivery_row(db(), {.payload = std::to_string(i), .status = std::string(i % 2 ? "delivered" : "dead"),
                                .created_at = i});
    // Older than all of them and waiting for its next attempt.
    add_delivery_row(db(), {.payload = "pending", .next_retry_at = kNow + 60'000, .created_at = 0});
    std::vector<std::string> kept{"pending"};
    // The first number kept is finished - kKeptFinishedDeliveries + 1, which is 4, and the list
    // has exactly kKeptFinishedDeliveries numbers after the pending row.
    for (int64_t i = finished - kKeptFinishedDeliveries + 1; i <= finished; ++i) kept.push_back(std::to_string(i));

    run_retry_pass(*app);
    EXPECT_EQ(test::stored_payloads(db()), kept);
    // A second pass finds the number already at the limit and must not remove more.
    run_retry_pass(*app);
    EXPECT_EQ(test::stored_payloads(db()), kept);
    EXPECT_EQ(receiver.request_count(), 0u);
}

TEST_F(Delivery, TheLoopsFirstPassRunsAtOnceAndTakesWhatAnEarlierRunLeftUndone) {
    // This row has had an attempt and is due, while "stranded" never had one and was last written
    // before the loop starts. They reach the first pass through different queries.
    const auto due = add_delivery_row(db(), {.url = receiver.url("/200"), .payload = "due", .next_retry_at = kNow,
                                             .created_at = 2});
    const auto stranded = add_delivery_row(db(), {.url = receiver.url("/200"), .payload = "stranded",
                                                  .attempt = int64_t{0}, .created_at = 1, .updated_at = kNow - 1});
    // Updated at kNow, the loop's own starting time, so it counts as queued in this run and its
    // own task is to post it.
    add_delivery_row(db(), {.url = receiver.url("/200"), .payload = "own task", .attempt = int64_t{0},
                            .created_at = 0, .updated_at = kNow});
    // With an hour between passes, both events awaited below can only come from the first one.
    delivery_retry_loop(*app, std::chrono::hours(1));
    ASSERT_TRUE(app->wait_for_events(kEvent, 2));
    std::vector<std::string> bodies;
    for (const auto& r : receiver.requests()) bodies.push_back(r.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"stranded", "due"}));
    EXPECT_EQ(test::read_delivery(db(), stranded)->status, "delivered");
    EXPECT_EQ(test::read_delivery(db(), due)->status, "delivered");
}

}  // namespace
}  // namespace brimel::outbound
