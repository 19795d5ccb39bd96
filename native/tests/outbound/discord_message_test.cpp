// The message text of a clip as a table of its edge cases, and the one sender as a local receiver
// sees its posts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "outbound/discord_message.hpp"
#include "outbound/http_client.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::outbound {
namespace {

using test::ScriptedHttpServer;
using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

std::string fenced(const std::string& inside) { return "```\n" + inside + "\n```"; }

TEST(DiscordText, TheContentTypeChoosesTheFormAndTheByteCut) {
    const std::string a(5000, 'a');
    const auto as = [&](size_t n) { return a.substr(0, n); };
    const std::string e_acute = "\u00e9", euro = "\u20ac", grin = "\U0001F600";
    struct Case {
        std::string name;
        std::string content;
        std::string type;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"url longer than 2000 bytes: whole", "https://example.org/" + as(3000), "url", "https://example.org/" + as(3000)},
        {"url with multi-byte characters: whole", as(1999) + euro + grin, "url", as(1999) + euro + grin},
        {"code of exactly 1900 bytes: whole, fenced", as(1900), "code", fenced(as(1900))},
        {"code of 1901 bytes loses its last byte", as(1901), "code", fenced(as(1900))},
        {"code: a character across 1900/1901 is left out", as(1899) + e_acute + "tail", "code", fenced(as(1899))},
        {"code: a 4-byte character across the limit is left out", as(1898) + grin, "code", fenced(as(1898))},
        {"code ending on the limit with a 2-byte character", as(1898) + e_acute, "code", fenced(as(1898) + e_acute)},
        {"short code", "fn main() {}", "code", "```\nfn main() {}\n```"},
        {"empty code", "", "code", "```\n\n```"},
        {"json fenced", "{\"a\":1}", "json", "```\n{\"a\":1}\n```"},
        {"json cut at 1900", as(2500), "json", fenced(as(1900))},
        {"text of 2000 bytes: whole", as(2000), "text", as(2000)},
        {"text of 2001 bytes: cut at 2000", as(2001), "text", as(2000)},
        {"text: a character across 2000/2001 is left out", as(1999) + e_acute, "text", as(1999)},
        {"text: a 3-byte character across the limit is left out", as(1998) + euro, "text", as(1998)},
        {"email cut at 2000", as(2100), "email", as(2000)},
        {"secret cut at 2000", as(2100), "secret", as(2000)},
        {"credential cut at 2000", as(2100), "credential", as(2000)},
        {"image: its stored path as text", "images/abc.png", "image", "images/abc.png"},
        {"unknown type", as(2100), "markdown", as(2000)},
        {"empty type", as(2100), "", as(2000)},
        {"JSON is not json: no fence, cut at 2000", as(2100), "JSON", as(2000)},
        {"Code is not code: no fence, cut at 2000", as(2100), "Code", as(2000)},
        {"URL is not url: cut at 2000", as(2100), "URL", as(2000)},
        {"a blank around the type counts", as(2100), " code", as(2000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(discord_text_for_clip(c.content, c.type), c.text);
    }
    // The fenced form stays within 1908 bytes.
    EXPECT_EQ(discord_text_for_clip(a, "code").size(), 1908u);
}

TEST(DiscordText, TheMessageBodyHasItsTwoKeysInAscendingOrder) {
    EXPECT_EQ(discord_message_body("hi \"there\"\n\u00e9"),
              "{\"content\":\"hi \\\"there\\\"\\n\u00e9\",\"username\":\"Brimel\"}");
    EXPECT_EQ(discord_message_body(""), "{\"content\":\"\",\"username\":\"Brimel\"}");
}

// The status of the reply, or -1 for none.
long status_of(const Result<HttpResponse>& reply) { return reply ? reply->status : -1; }

TEST(DiscordSender, PostsTheMessageAsJsonAndAnswersTheStatus) {
    ScriptedHttpServer server;
    server.enqueue("POST", "/api/webhooks/1/tok", {.status = 204, .content_type = ""});
    server.enqueue("POST", "/api/webhooks/1/tok", {.status = 500, .body = "boom"});

    EXPECT_EQ(status_of(post_discord_message(server.url("/api/webhooks/1/tok"), "hello", 5s, {})), 204);
    EXPECT_EQ(status_of(post_discord_message(server.url("/api/webhooks/1/tok"), "again", 5s, {})), 500);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/webhooks/1/tok");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"content\":\"hello\",\"username\":\"Brimel\"}");
    EXPECT_EQ(requests[1].body, "{\"content\":\"again\",\"username\":\"Brimel\"}");
}

// The token is part of the URL: a redirect is answered as it is, never followed.
TEST(DiscordSender, FollowsNoRedirect) {
    ScriptedHttpServer server;
    for (const char* method : {"GET", "POST"}) server.route(method, "/elsewhere", [](const auto&) { return Reply{}; });
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.enqueue("POST", "/hook", {.status = status, .headers = {{"Location", server.url("/elsewhere")}}});
        const auto reply = post_discord_message(server.url("/hook"), "x", 5s, {});
        EXPECT_EQ(status_of(reply), status);
        if (reply) EXPECT_EQ(reply->header("Location"), server.url("/elsewhere"));
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/hook");
}

TEST(DiscordSender, TheTimeOutAndAStoppedRunTimeEndTheRequest) {
    ScriptedHttpServer server;
    server.enqueue("POST", "/slow", {.never_answer = true});
    // A failure, not a status: the time-out ends the wait.
    EXPECT_FALSE(post_discord_message(server.url("/slow"), "x", 300ms, {}));

    std::stop_source stopped;
    stopped.request_stop();
    auto cancelled = post_discord_message(server.url("/never"), "x", 5s, stopped.get_token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), kRequestCancelledText);
    EXPECT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
}  // namespace brimel::outbound
