// The command discord_send_clip through the dispatcher, against a local receiver: the message it
// posts, where it posts it, and its answers in the order of its steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outbound/http_client.hpp"
#include "secrets/secrets_store.hpp"
#include "store/sqlite.hpp"
#include "support/client_error_text.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"
#include "util/guarded.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::ScriptedHttpServer;
using Reply = ScriptedHttpServer::Reply;

// The one path the fixture answers by itself. A test that posts elsewhere must add a route or
// queue a reply for its own path first.
constexpr const char* kHookPath = "/api/webhooks/123/token";

// Gives each test a new receiver, a new app and its own clip counter, so stored URLs, rows and
// request counts start from nothing. The server is declared before the app and is therefore
// destroyed after it, which keeps the receiver alive while the app is torn down.
class DiscordSendClip : public testing::Test {
protected:
    void SetUp() override {
        server.route("POST", kHookPath, [](const auto&) { return Reply{.status = 204, .content_type = ""}; });
    }
    // Writes the row with plain SQL, so these tests depend on no other command to create a clip.
    // The ids run clip-1, clip-2 and so on within one test. The check is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value.
    std::string add_clip(const std::string& content, const std::string& type = "text") {
        const std::string id = "clip-" + std::to_string(++clips_);
        EXPECT_TRUE(store::execute(app->raw_db(),
                                   "INSERT INTO clips (id, content, content_type, created_at) VALUES (?1, ?2, ?3, 1)",
                                   {id, content, type}));
        return id;
    }
    // A failed ASSERT here leaves this helper and not the test that called it, so the test still
    // runs on and reports its own failures as well.
    void store_url(const std::string& url) {
        ASSERT_TRUE(app->memory_secrets().set_secret("discord_webhook_url", url));
    }
    // Without a url the webhookUrl key is left out altogether. Passing "" sends the key with an
    // empty text, which is a different case for the command.
    Result<std::string> send(const std::string& id, std::optional<std::string> url = std::nullopt) {
        SortedJson args = {{"clipId", id}};
        if (url) args["webhookUrl"] = *url;
        return call(*app, "discord_send_clip", std::move(args));
    }
    // The message text of the only request so far.
    std::string sent_content() {
        const auto requests = server.requests();
        if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
        // With exceptions turned off, a body that is not JSON parses to a discarded value, which
        // the is_object check below turns into a marker. The caller's comparison then fails with
        // readable text instead of a throw.
        auto body = SortedJson::parse(requests[0].body, nullptr, false);
        // The value is not const, so indexing a missing "content" key yields null rather than
        // undefined behaviour, and the is_string check rejects it.
        if (!body.is_object() || !body["content"].is_string()) return "<bad body>";
        return body["content"].get<std::string>();
    }

    ScriptedHttpServer server;
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    int clips_ = 0;
};

// The client's own error text for a POST to that URL, with libcurl's elapsed time left out.
std::string client_text(const std::string& url) {
    return test::client_error_text({.method = outbound::HttpMethod::Post, .url = url});
}
using test::without_elapsed_time;

TEST_F(DiscordSendClip, PostsTheDiscordMessageAsJsonToTheStoredUrl) {
    store_url(server.url(kHookPath));
    auto answer = send(add_clip("say \"hi\" \u2014 caf\u00e9\n\tdone"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, kHookPath);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared as raw text, not as parsed JSON. That pins the key order and the
    // escaping: quotes, newline and tab are escaped, while the dash and the accented letter go out
    // as they are.
    EXPECT_EQ(requests[0].body,
              "{\"content\":\"say \\\"hi\\\" \u2014 caf\u00e9\\n\\tdone\",\"username\":\"Brimel\"}");
}

TEST_F(DiscordSendClip, EveryTwoHundredStatusAnswersNull) {
    store_url(server.url("/ok"));
    const std::string id = add_clip("x");
    for (int status : {200, 201, 204, 299}) {
        SCOPED_TRACE(status);
        // One reply is queued per turn and the same clip is sent each time, so a clip that was
        // sent before can be sent again. 299 is the upper edge of the accepted range.
        server.enqueue("POST", "/ok", {.status = status});
        EXPECT_EQ(send(id).value_or("<failed>"), "null");
    }
}

TEST_F(DiscordSendClip, TheMessageTextFollowsTheClipsType) {
    store_url(server.url(kHookPath));
    // 20 characters of prefix plus 2500 make 2520, more than the 2000 at which the text case below
    // is cut. The url case expects it whole.
    const std::string long_url = "https://example.org/" + std::string(2500, 'u');
    struct Case {
        std::string content, type, text;
    };
    // The code clip is 1901 bytes, its last character taking two. The expected text drops that
    // character whole instead of keeping half of it, then adds the fences around the remaining
    // 1899. "JSON" in capitals gets no fence and is cut at 2000 like plain text, so the type is
    // matched by exact case. An image clip sends its content, a path, as text.
    const Case cases[] = {
        {long_url, "url", long_url},
        {std::string(1899, 'c') + "\u00e9", "code", "```\n" + std::string(1899, 'c') + "\n```"},
        {"{\"a\":1}", "json", "```\n{\"a\":1}\n```"},
        {std::string(2001, 't'), "text", std::string(2000, 't')},
        {std::string(2001, 'j'), "JSON", std::string(2000, 'j')},
        {"images/abc.png", "image", "images/abc.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A new receiver for each case keeps the expected request count at one and makes
        // requests[0] belong to the case at hand.
        ScriptedHttpServer receiver;
        receiver.route("POST", "/hook", [](const auto&) { return Reply{.status = 204}; });
        ASSERT_TRUE(send(add_clip(c.content, c.type), receiver.url("/hook")));
        const auto requests = receiver.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(SortedJson::parse(requests[0].body)["content"], c.text);
    }
}

TEST_F(DiscordSendClip, AGivenUrlWinsAndAnEmptyOrNullOneReadsAsAbsent) {
    store_url(server.url("/stored"));
    server.route("POST", "/stored", [](const auto&) { return Reply{.status = 204}; });
    server.route("POST", "/given", [](const auto&) { return Reply{.status = 204}; });
    const std::string id = add_clip("x");

    EXPECT_EQ(send(id, server.url("/given")).value_or("<failed>"), "null");
    EXPECT_EQ(send(id, "").value_or("<failed>"), "null");
    EXPECT_EQ(send(id).value_or("<failed>"), "null");
    // Calls the dispatcher directly because send() can leave the key out or give it a text, but
    // cannot give it null.
    EXPECT_EQ(call(*app, "discord_send_clip", {{"clipId", id}, {"webhookUrl", nullptr}}).value_or("<failed>"), "null");

    std::vector<std::string> paths;
    for (const auto& request : server.requests()) paths.push_back(request.path);
    // The order of the paths shows which URL each of the four calls used: the given one first,
    // then the stored one for empty, absent and null.
    EXPECT_EQ(paths, (std::vector<std::string>{"/given", "/stored", "/stored", "/stored"}));
}

TEST_F(DiscordSendClip, TheLookupComesBeforeTheUrl) {
    // No URL is stored yet, so this answer can only come first if the clip is looked up before the
    // URL. The constant and the literal text are both checked, so changing the constant alone
    // fails the next line.
    EXPECT_EQ(error_of(send("no-such-clip")), store::kNoRowsText);
    EXPECT_EQ(error_of(send("no-such-clip", "")), "Query returned no rows");
    store_url(server.url(kHookPath));
    EXPECT_EQ(error_of(send("no-such-clip")), "Query returned no rows");
    EXPECT_EQ(error_of(send("no-such-clip", server.url(kHookPath))), "Query returned no rows");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DiscordSendClip, ASecretClipIsRefusedAndNothingIsSent) {
    const std::string id = add_clip("correct horse battery staple", "secret");
    // The flag is what refuses the clip, not the type "secret" it was given. Further down the flag
    // goes back to 0, the type stays, and the clip is sent.
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET is_secret = 1 WHERE id = ?1", {id}));
    const std::string refused = "Clip secret: il n'est jamais envoye a Discord";
    EXPECT_EQ(error_of(send(id)), refused) << "refused before the URL is looked for";
    store_url(server.url(kHookPath));
    EXPECT_EQ(error_of(send(id)), refused);
    EXPECT_EQ(error_of(send(id, server.url(kHookPath))), refused);
    EXPECT_EQ(server.request_count(), 0u);

    // Once marked safe it is an ordinary clip again.
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET is_secret = 0 WHERE id = ?1", {id}));
    EXPECT_EQ(send(id).value_or("<failed>"), "null");
    // sent_content() expects exactly one request, so this also confirms that the three refusals
    // above posted nothing.
    EXPECT_EQ(sent_content(), "correct horse battery staple");
}

TEST_F(DiscordSendClip, NoUrlAnywhereAnswersThatNoneIsConfigured) {
    const std::string id = add_clip("x");
    EXPECT_EQ(error_of(send(id)), "No Discord webhook URL configured");
    EXPECT_EQ(error_of(send(id, "")), "No Discord webhook URL configured");
    // An empty stored URL is treated like none at all, the same as an empty argument.
    store_url("");
    EXPECT_EQ(error_of(send(id)), "No Discord webhook URL configured");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DiscordSendClip, AFailingSecretsStoreCountsAsNoStoredUrl) {
    store_url(server.url(kHookPath));
    // The URL went into the previous store just above. An answer other than "not configured" would
    // mean that one was still being read.
    app->set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    const std::string id = add_clip("x");
    EXPECT_EQ(error_of(send(id)), "No Discord webhook URL configured");
    EXPECT_EQ(server.request_count(), 0u);
    // A given URL needs no store.
    EXPECT_EQ(send(id, server.url(kHookPath)).value_or("<failed>"), "null");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(DiscordSendClip, APoisonedLockAnswersItsText) {
    store_url(server.url(kHookPath));
    const std::string id = add_clip("x");
    // The clip is inserted and the URL stored before the lock is marked, so the poisoned lock is
    // the one thing in the way of a successful send.
    app->db().mark_poisoned();
    EXPECT_EQ(error_of(send(id)), kPoisonedLockText);
    EXPECT_EQ(error_of(send(id)), "poisoned lock: another task failed inside");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DiscordSendClip, AStatusOutsideTwoHundredAnswersItWithItsReasonAndIsNotRetried) {
    store_url(server.url("/hook"));
    const std::string id = add_clip(std::string(3000, 'u'), "url");
    struct Case {
        int status;
        std::string answer;
    };
    // Each reply below carries a Location header, yet just the 3xx answers mention a redirect. 599
    // has no standard reason phrase, so a placeholder stands in its place.
    const Case cases[] = {
        {404, "Discord webhook error: 404 Not Found"},
        {429, "Discord webhook error: 429 Too Many Requests"},
        {400, "Discord webhook error: 400 Bad Request"},
        {500, "Discord webhook error: 500 Internal Server Error"},
        {302, "Discord webhook error: 302 Found (redirect to " + server.url("/next") + " not followed)"},
        {599, "Discord webhook error: 599 <unknown status code>"},
        {300, "Discord webhook error: 300 Multiple Choices (redirect to " + server.url("/next") + " not followed)"},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Both the header and the body invite a retry, which makes the request count after the
        // call a real test that none happens.
        server.enqueue("POST", "/hook",
                       {.status = c.status, .headers = {{"Retry-After", "1"}, {"Location", server.url("/next")}},
                        .body = R"({"message":"nope","retry_after":0.1})"});
        EXPECT_EQ(error_of(send(id)), c.answer);
        // One request each: none retried, no redirect followed.
        EXPECT_EQ(server.request_count(), ++sent);
    }
    // The long url clip went whole.
    EXPECT_EQ(SortedJson::parse(server.requests().front().body)["content"].get<std::string>().size(), 3000u);
}

TEST_F(DiscordSendClip, ATransportFailureAnswersTheClientsOwnText) {
    const std::string id = add_clip("x");
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/hook";
    auto refused = send(id, closed);
    ASSERT_FALSE(refused);
    // Two separate connection attempts take different times, so the elapsed time is removed from
    // both texts before they are compared.
    EXPECT_EQ(without_elapsed_time(refused.error()), without_elapsed_time(client_text(closed)));
    EXPECT_THAT(refused.error(), testing::StartsWith("Failed to connect to 127.0.0.1 port "));

    // Not the web's schemes: refused by the client before anything is read.
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url"}) {
        SCOPED_TRACE(url);
        auto answer = send(id, url);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), client_text(url));
        // A password file normally has a line for root, so this would catch file contents leaking
        // into the error text.
        EXPECT_THAT(answer.error(), testing::Not(testing::HasSubstr("root")));
    }
    EXPECT_THAT(error_of(send(id, "file:///etc/passwd")), testing::HasSubstr("\"file\""));
}

TEST_F(DiscordSendClip, TheUrlIsUsedAsEntered) {
    server.route("POST", "/hook", [](const auto&) { return Reply{.status = 204}; });
    const std::string id = add_clip("x");
    // The leading space is not trimmed: the client is given the URL as it stands and its own error
    // comes back. The request count of 1 further down shows that this call did not reach the
    // server.
    auto padded = send(id, " " + server.url("/hook"));
    ASSERT_FALSE(padded);
    EXPECT_EQ(padded.error(), client_text(" " + server.url("/hook")));
    EXPECT_EQ(send(id, server.url("/hook?wait=true")).value_or("<failed>"), "null");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/hook?wait=true");
}

TEST_F(DiscordSendClip, TheDatabaseLockIsFreeWhileTheMessageIsOnItsWay) {
    std::promise<bool> free_at_request;
    // A probe that cannot take the lock is kept here until the command lets go, so that a failure
    // shows as false rather than as a hang.
    std::future<void> parked;
    server.route("POST", "/probe", [&](const auto&) {
        // The future returned by std::async blocks in its destructor until the task ends. Were it
        // local to this handler, a command holding the lock would wait for the reply while the
        // handler waited for the lock. Stored outside, the handler can reply after five seconds
        // whatever the outcome.
        parked = std::async(std::launch::async, [&] { auto guard = app->db().lock_even_if_poisoned(); });
        free_at_request.set_value(parked.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        return Reply{.status = 204};
    });
    EXPECT_EQ(send(add_clip("x"), server.url("/probe")).value_or("<failed>"), "null");
    auto free = free_at_request.get_future();
    // The value was set before the future was taken, which a promise allows. Waiting with a limit
    // keeps a handler that did not run from blocking the test in get().
    ASSERT_EQ(free.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(free.get());
}

}  // namespace
}  // namespace brimel::commands
