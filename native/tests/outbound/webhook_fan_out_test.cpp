// Which webhooks a new clip is queued for: the content-type lists, switched-off webhooks and
// secrets, and one row with its own payload for each webhook that admits the clip.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "outbound/delivery.hpp"
#include "outbound/delivery_store.hpp"
#include "outbound/webhook_filter.hpp"
#include "store/records.hpp"
#include "support/delivery_rows.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::outbound {
namespace {

// Each list as a webhooks row stores it, read as the row reader reads it.
TEST(WebhookFilter, ContentTypeListsAdmitTheirTypesAndSecretsOnlyWhereNamed) {
    struct Case {
        std::string list;
        std::string type;
        bool admitted;
    };
    for (const auto& c : std::vector<Case>{
             {"[]", "text", true},
             {"[]", "url", true},
             {"bare word", "code", true},
             {R"({"url":1})", "url", true},
             {R"(["url", 3])", "json", true},
             {R"(["url"])", "url", true},
             {R"(["url"])", "text", false},
             {R"(["URL"])", "url", false},
             {R"(["url","code"])", "code", true},
             // A copied token goes only where secrets were asked for by name.
             {"[]", "secret", false},
             {"bare word", "secret", false},
             {R"(["text"])", "secret", false},
             {R"(["Secret"])", "secret", false},
             {R"(["secret"])", "secret", true},
             {R"(["text","secret"])", "secret", true},
             {R"(["secret"])", "text", false},
         })
        EXPECT_EQ(content_types_match(store::parse_text_list(c.list), c.type), c.admitted) << c.list << " / " << c.type;
}

class FanOut : public testing::Test {
protected:
    sqlite3* db() { return app->raw_db(); }
    // The webhooks that got a delivery for the clip; read under the lock, as first attempts are
    // storing their outcomes meanwhile.
    std::set<std::string> webhooks_for(const std::string& clip_id) {
        std::set<std::string> out;
        auto guard = app->db().lock_even_if_poisoned();
        const auto deliveries = list_deliveries(guard->get(), -1).value();
        for (const auto& d : deliveries)
            if (d.clip_id == clip_id) out.insert(d.webhook_id.value_or("<none>"));
        return out;
    }

    test::ScriptedHttpServer receiver;
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
};

TEST_F(FanOut, EachActiveWebhookThatAdmitsTheTypeGetsItsOwnDelivery) {
    const std::string url = receiver.url("/hook");
    test::add_webhook_row(db(), "all", url, std::string("[]"));
    test::add_webhook_row(db(), "urls", url, std::string(R"(["url"])"));
    test::add_webhook_row(db(), "secrets", url, std::string(R"(["secret"])"));
    test::add_webhook_row(db(), "off", url, std::string("[]"), /*active=*/false);
    test::add_webhook_row(db(), "null types", url, nullptr);

    fan_out_webhooks(*app, "c-url", "https://example.org", "url");
    fan_out_webhooks(*app, "c-text", "hello", "text");
    fan_out_webhooks(*app, "c-secret", "ghp_0123456789abcdef", "secret");
    EXPECT_EQ(webhooks_for("c-url"), (std::set<std::string>{"all", "urls"}));
    EXPECT_EQ(webhooks_for("c-text"), std::set<std::string>{"all"});
    EXPECT_EQ(webhooks_for("c-secret"), std::set<std::string>{"secrets"});

    // Switched on again, a webhook gets the clips from then on only.
    ASSERT_TRUE(store::execute(db(), "UPDATE webhooks SET is_active = 1 WHERE id = 'off'"));
    fan_out_webhooks(*app, "c-later", "later", "text");
    EXPECT_EQ(webhooks_for("c-later"), (std::set<std::string>{"all", "off"}));
    EXPECT_EQ(webhooks_for("c-text"), std::set<std::string>{"all"});

    ASSERT_TRUE(receiver.wait_for_requests(6));
}

TEST_F(FanOut, ThePayloadCarriesTheClipAndTheSourceOfTheFanOut) {
    test::add_webhook_row(db(), "w", receiver.url("/hook"), std::string("[]"));
    fan_out_webhooks(*app, "clip-7", "some \"text\"\n", "code");
    ASSERT_TRUE(receiver.wait_for_requests(1));
    const auto body = SortedJson::parse(receiver.requests()[0].body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"clip_id", "content", "content_type", "source", "timestamp"}));
    EXPECT_EQ(body["clip_id"], "clip-7");
    EXPECT_EQ(body["content"], "some \"text\"\n");
    EXPECT_EQ(body["content_type"], "code");
    EXPECT_EQ(body["source"], "brimel");
    EXPECT_TRUE(body["timestamp"].is_number_integer());
}

TEST_F(FanOut, NothingIsQueuedWithoutAUsableDatabase) {
    test::add_webhook_row(db(), "w", receiver.url("/hook"), std::string("[]"));
    app->db().mark_poisoned();
    fan_out_webhooks(*app, "c", "x", "text");
    EXPECT_TRUE(test::stored_payloads(db()).empty());
}

}  // namespace
}  // namespace brimel::outbound
