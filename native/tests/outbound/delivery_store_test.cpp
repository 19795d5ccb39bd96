// The delivery queue's rows: what each operation writes and which rows the two lists and the due
// query give, read back through the JSON form the page receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/delivery_store.hpp"
#include "support/delivery_rows.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"

namespace brimel::outbound {
namespace {

using test::add_delivery_row;
using test::DeliveryRow;

// Every test sees this instant as the current time, so written timestamps can be compared exactly.
constexpr int64_t kNow = 1'700'000'000'000;

class DeliveryStore : public testing::Test {
protected:
    sqlite3* db() { return app->raw_db(); }
    // A missing row turns into a text no delivery can produce, so a comparison fails readably
    // instead of dereferencing an empty optional.
    std::string json_of(const std::string& id) {
        auto row = test::read_delivery(db(), id);
        return row ? to_json_text(to_json(*row)) : "<no row>";
    }
    std::vector<std::string> ids_of(const std::vector<WebhookDelivery>& list) {
        std::vector<std::string> ids;
        for (const auto& d : list) ids.push_back(d.id);
        return ids;
    }

    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    ScopedFixedClock clock{kNow};
};

// Compares the full JSON text, which also fixes the order of the keys and shows absent values as
// null instead of leaving them out.
TEST_F(DeliveryStore, ANewDeliveryIsPendingAtAttemptZeroWithNothingScheduled) {
    // The webhook goes in before the delivery that refers to it; deleting it at the end shows what
    // becomes of that reference.
    test::add_webhook_row(db(), "w1", "http://127.0.0.1:9/hook", std::string("[]"));
    auto with_ids = insert_delivery(db(), "w1", "clip-1", "http://127.0.0.1:9/hook", R"({"a":1})");
    auto without = insert_delivery(db(), std::nullopt, std::nullopt, "http://h/", "{}");
    ASSERT_TRUE(with_ids && without);
    EXPECT_EQ(with_ids->size(), 36u);
    EXPECT_EQ(json_of(*with_ids),
              R"({"id":")" + *with_ids +
                  R"(","webhookId":"w1","clipId":"clip-1","url":"http://127.0.0.1:9/hook","status":"pending",)"
                  R"("attempt":0,"maxAttempts":5,"statusCode":null,"errorMessage":null,"nextRetryAt":null,)"
                  R"("createdAt":1700000000000,"updatedAt":1700000000000})");
    EXPECT_EQ(json_of(*without), R"({"id":")" + *without +
                                     R"(","webhookId":null,"clipId":null,"url":"http://h/","status":"pending",)"
                                     R"("attempt":0,"maxAttempts":5,"statusCode":null,"errorMessage":null,)"
                                     R"("nextRetryAt":null,"createdAt":1700000000000,"updatedAt":1700000000000})");
    // The results have two layers: the outer one tells whether the query worked, the inner
    // optional whether a row was found. An unknown id is therefore a success holding nothing.
    EXPECT_EQ(load_delivery_payload(db(), *with_ids).value(), std::optional<std::string>(R"({"a":1})"));
    EXPECT_EQ(load_delivery_payload(db(), "nobody").value(), std::nullopt);
    EXPECT_EQ(get_delivery(db(), "nobody").value(), std::nullopt);

    // Deleting the webhook leaves its delivery, without the webhook's id.
    ASSERT_TRUE(store::execute(db(), "DELETE FROM webhooks WHERE id = 'w1'"));
    EXPECT_EQ(test::read_delivery(db(), *with_ids)->webhook_id, std::nullopt);
}

TEST_F(DeliveryStore, TheOutcomeWritesSetWhatTheAttemptLearnt) {
    // The row starts with a status code, an error and a retry time filled in, so the checks below
    // show that a delivered outcome clears the old error and schedule instead of leaving them.
    const auto id = add_delivery_row(db(), {.attempt = int64_t{2}, .status_code = int64_t{500},
                                            .error_message = std::string("HTTP 500"), .next_retry_at = int64_t{5}});
    // The value returned is the number of rows changed.
    EXPECT_EQ(mark_delivery_delivered(db(), id, 3, 204).value(), 1);
    auto row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "delivered");
    EXPECT_EQ(row->attempt, 3);
    EXPECT_EQ(row->status_code, 204);
    EXPECT_EQ(row->error_message, std::nullopt);
    EXPECT_EQ(row->next_retry_at, std::nullopt);
    EXPECT_EQ(row->updated_at, kNow);

    // The row is "delivered" at this point and still becomes "pending": the write goes by id and
    // does not ask for the old status. A missing status code overwrites the stored 204 with null.
    EXPECT_EQ(update_delivery_status(db(), id, /*dead=*/false, 4, std::nullopt, "refused", kNow + 30'000).value(), 1);
    row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->status_code, std::nullopt);
    EXPECT_EQ(row->error_message, "refused");
    EXPECT_EQ(row->next_retry_at, kNow + 30'000);
    // A dead delivery gets no next time, which keeps the schedule column empty for rows that are
    // finished.
    EXPECT_EQ(update_delivery_status(db(), id, /*dead=*/true, 5, 404, "HTTP 404", std::nullopt).value(), 1);
    row = test::read_delivery(db(), id);
    EXPECT_EQ(row->status, "dead");
    EXPECT_EQ(row->status_code, 404);
    EXPECT_EQ(row->next_retry_at, std::nullopt);

    // No row for the id is no error.
    EXPECT_EQ(mark_delivery_delivered(db(), "nobody", 1, 200).value(), 0);
    EXPECT_EQ(update_delivery_status(db(), "nobody", true, 1, std::nullopt, "x", std::nullopt).value(), 0);
}

TEST_F(DeliveryStore, ResetAndDeleteAnswerWhetherARowChanged) {
    const auto delivered = add_delivery_row(db(), {.status = std::string("delivered"), .status_code = int64_t{200}});
    const auto dead = add_delivery_row(db(), {.status = std::string("dead"), .attempt = int64_t{5},
                                              .status_code = int64_t{500}, .error_message = std::string("HTTP 500")});
    // Taken before the refused reset, so that a change to any field of the JSON form would show,
    // not just one to the status.
    const std::string delivered_before = json_of(delivered);

    EXPECT_FALSE(reset_delivery_for_retry(db(), delivered).value());
    EXPECT_EQ(json_of(delivered), delivered_before);
    // A reset clears what the last attempt left and sets the time to now, but it also puts the
    // attempt back to 0. The due query passes over such rows, as the case "first attempt not made"
    // below shows, so the reset alone does not hand the row to it.
    EXPECT_TRUE(reset_delivery_for_retry(db(), dead).value());
    auto row = test::read_delivery(db(), dead);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->attempt, 0);
    EXPECT_EQ(row->status_code, std::nullopt);
    EXPECT_EQ(row->error_message, std::nullopt);
    EXPECT_EQ(row->next_retry_at, kNow);
    EXPECT_EQ(row->updated_at, kNow);
    EXPECT_FALSE(reset_delivery_for_retry(db(), "nobody").value());

    EXPECT_TRUE(delete_delivery(db(), dead).value());
    // The second call finds no row, which is answered with false and not with an error.
    EXPECT_FALSE(delete_delivery(db(), dead).value());
}

TEST_F(DeliveryStore, OnlyPendingRowsPastTheirFirstAttemptAndDueComeBackOldestFirst) {
    struct Case {
        const char* name;
        DeliveryRow row;
        bool due;
    };
    // Each refused row breaks one condition only. The time limit is inclusive: kNow is due and
    // kNow + 1 is not. The refused rows have the lowest creation times, so one let in by mistake
    // would come first and also take the place in the query limited to 1.
    const std::vector<Case> cases = {
        {"due now", {.next_retry_at = kNow, .created_at = 30}, true},
        {"due long ago", {.attempt = int64_t{4}, .next_retry_at = int64_t{1}, .created_at = 20}, true},
        {"not yet due", {.next_retry_at = kNow + 1, .created_at = 1}, false},
        {"nothing scheduled", {.next_retry_at = nullptr, .created_at = 2}, false},
        {"first attempt not made", {.attempt = int64_t{0}, .next_retry_at = kNow, .created_at = 3}, false},
        {"delivered", {.status = std::string("delivered"), .next_retry_at = kNow, .created_at = 4}, false},
        {"dead", {.status = std::string("dead"), .next_retry_at = kNow, .created_at = 5}, false},
    };
    for (const auto& c : cases) {
        DeliveryRow row = c.row;
        // The case name serves as the id, so a failing comparison names the cases at fault.
        row.id = c.name;
        add_delivery_row(db(), row);
    }
    // Creation time decides the order, not the scheduled time or the order of insertion: 20 comes
    // before 30 although "due now" was written first.
    EXPECT_EQ(due_delivery_ids(db(), kNow, 20).value(), (std::vector<std::string>{"due long ago", "due now"}));
    EXPECT_EQ(due_delivery_ids(db(), kNow, 1).value(), std::vector<std::string>{"due long ago"});
}

TEST_F(DeliveryStore, StrandedRowsArePendingFirstAttemptsWrittenBeforeTheGivenTime) {
    // Here the limit is exclusive: a row updated at kNow - 1 counts as stranded, one updated at
    // kNow does not. That lets a caller pass its start time and leave alone the rows queued since.
    // "older" is written second and must still come back first.
    add_delivery_row(db(), {.id = "stranded", .attempt = int64_t{0}, .created_at = 9, .updated_at = kNow - 1});
    add_delivery_row(db(), {.id = "older", .attempt = int64_t{0}, .created_at = 1, .updated_at = 1});
    add_delivery_row(db(), {.id = "written now", .attempt = int64_t{0}, .updated_at = kNow});
    add_delivery_row(db(), {.id = "retried", .attempt = int64_t{1}, .updated_at = 1});
    add_delivery_row(db(), {.id = "gone", .status = std::string("dead"), .attempt = int64_t{0}, .updated_at = 1});
    EXPECT_EQ(stranded_delivery_ids(db(), kNow).value(), (std::vector<std::string>{"older", "stranded"}));
}

TEST_F(DeliveryStore, ListsAreNewestFirstLimitedAndSkipUnreadableRows) {
    // Written as 1, 3, 2, so that neither the order of insertion nor its reverse gives the
    // expected list.
    for (int64_t t : {1, 3, 2}) add_delivery_row(db(), {.id = "d" + std::to_string(t), .created_at = t});
    // An attempt beyond 32 bits does not fit the record.
    add_delivery_row(db(), {.id = "huge", .attempt = int64_t{1} << 40, .created_at = 4});

    EXPECT_EQ(ids_of(list_deliveries(db(), 50).value()), (std::vector<std::string>{"d3", "d2", "d1"}));
    // The limit counts the rows read, the unreadable newest one among them.
    EXPECT_EQ(ids_of(list_deliveries(db(), 2).value()), std::vector<std::string>{"d3"});
    // A limit of 0 gives nothing, while a negative one means no limit, as in SQLite's own LIMIT.
    EXPECT_TRUE(list_deliveries(db(), 0).value().empty());
    EXPECT_EQ(ids_of(list_deliveries(db(), -1).value()), (std::vector<std::string>{"d3", "d2", "d1"}));
    // A list leaves the unreadable row out, but asking for it by id is an error, distinct from the
    // empty success of an unknown id.
    EXPECT_FALSE(get_delivery(db(), "huge"));
}

TEST_F(DeliveryStore, CountsLeaveOutOtherStatusTexts) {
    // Six rows go in and four are counted: "Dead" differs from "dead" by case alone and is not
    // taken for it.
    for (const char* status : {"pending", "pending", "delivered", "dead", "Dead", "queued"})
        add_delivery_row(db(), {.status = std::string(status)});
    const auto stats = count_deliveries_by_status(db()).value();
    EXPECT_EQ(to_json_text(to_json(stats)), R"({"pending":2,"delivered":1,"dead":1})");
}

}  // namespace
}  // namespace brimel::outbound
