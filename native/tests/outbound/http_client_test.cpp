#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "outbound/http_client.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::outbound {
namespace {

using test::ScriptedHttpServer;
using Reply = ScriptedHttpServer::Reply;
using ::testing::HasSubstr;

TEST(HttpClient, GetSendsHeadersAndAnswersStatusHeadersAndBody) {
    ScriptedHttpServer server;
    server.fallback({.status = 201, .headers = {{"X-Reply", "yes"}}, .body = "{\"ok\":true}"});
    auto answer = send_http_request(
        {.url = server.url("/api/tags?q=1"), .headers = {{"Authorization", "Bearer t"}, {"X-Brimel-Version", "1.5.1"}}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, "{\"ok\":true}");
    EXPECT_EQ(answer->header("x-reply"), "yes");
    EXPECT_EQ(answer->header("X-Missing"), std::nullopt);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/tags?q=1");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer t");
    EXPECT_EQ(requests[0].header("X-Brimel-Version"), "1.5.1");
}

TEST(HttpClient, PostSendsItsBodyWhole) {
    ScriptedHttpServer server;
    server.fallback(Reply{});
    const std::string large(2 * 1024 * 1024 + 7, 'x');
    for (const std::string& body : {std::string(), std::string("{\"content\":\"hi\"}"), large}) {
        auto answer = send_http_request({.method = HttpMethod::Post,
                                         .url = server.url("/hook"),
                                         .headers = {{"Content-Type", "application/json"}},
                                         .body = body});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, 200);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, "{\"content\":\"hi\"}");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[2].body.size(), large.size());
    EXPECT_EQ(requests[2].header("Expect"), std::nullopt);
}

TEST(HttpClient, PatchSendsItsBodyUnderItsOwnMethod) {
    ScriptedHttpServer server;
    server.route("PATCH", "/v1/blocks/b1/children", [](const auto&) { return Reply{.status = 200, .body = "patched"}; });
    server.route("POST", "/v1/blocks/b1/children", [](const auto&) { return Reply{.status = 405, .body = "posted"}; });
    const std::string body = "{\"children\":[{\"object\":\"block\"}]}";
    for (const std::string& sent : {body, std::string()}) {
        auto answer = send_http_request({.method = HttpMethod::Patch,
                                         .url = server.url("/v1/blocks/b1/children"),
                                         .headers = {{"Content-Type", "application/json"}},
                                         .body = sent});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->body, "patched");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
}

TEST(HttpClient, AnyStatusIsAnAnswer) {
    ScriptedHttpServer server;
    for (int status : {204, 404, 500}) {
        server.fallback({.status = status, .body = "b"});
        auto answer = send_http_request({.url = server.url("/")});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, status);
    }
}

TEST(HttpClient, SchemesOtherThanHttpAndHttpsAreRefused) {
    ScriptedHttpServer server;
    const std::string port = std::to_string(server.port());
    for (const std::string& url : {std::string("file:///etc/hostname"), "ftp://127.0.0.1:" + port + "/",
                                   "gopher://127.0.0.1:" + port + "/", "dict://127.0.0.1:" + port + "/",
                                   "telnet://127.0.0.1:" + port + "/"}) {
        SCOPED_TRACE(url);
        auto answer = send_http_request({.url = url});
        EXPECT_FALSE(answer);
    }
    EXPECT_THAT(send_http_request({.url = "file:///etc/hostname"}).error(), HasSubstr("file"));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, RedirectsAreFollowedUnlessTheRequestCarriesASecret) {
    ScriptedHttpServer server;
    server.fallback([](const ScriptedHttpServer::Request& r) -> Reply {
        if (r.target == "/start") return {.status = 302, .headers = {{"Location", "/next"}}, .body = "moved"};
        return {.status = 200, .body = "final"};
    });
    auto followed = send_http_request({.url = server.url("/start")});
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "final");
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/next");

    auto kept = send_http_request(
        {.url = server.url("/start"), .headers = {{"x-api-key", "sk-ant-1"}}, .carries_secret = true});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->header("Location"), "/next");
    EXPECT_EQ(kept->body, "moved");
    EXPECT_EQ(server.request_count(), 3u);  // the redirect target was not asked
}

// Followed, 301 to 303 would become a GET without the body and 307 or 308 would take the body on.
TEST(HttpClient, ARequestWithABodyFollowsNoRedirect) {
    ScriptedHttpServer server;
    server.fallback([](const ScriptedHttpServer::Request& r) -> Reply {
        if (r.target == "/next") return {.status = 200, .body = "final"};
        return {.status = std::stoi(r.target.substr(1)), .headers = {{"Location", "/next"}}, .body = "moved"};
    });
    for (auto method : {HttpMethod::Post, HttpMethod::Patch})
        for (int status : {301, 302, 303, 307, 308}) {
            SCOPED_TRACE(std::to_string(status) + (method == HttpMethod::Post ? " POST" : " PATCH"));
            const auto answer =
                send_http_request({.method = method, .url = server.url("/" + std::to_string(status)), .body = "b"});
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(answer->status, status);
            EXPECT_EQ(answer->header("Location"), "/next");
            EXPECT_EQ(answer->body, "moved");
        }
    for (const auto& r : server.requests()) EXPECT_NE(r.target, "/next") << r.method;
}

TEST(HttpClient, ARedirectToAnotherSchemeIsRefused) {
    ScriptedHttpServer server;
    server.fallback({.status = 302, .headers = {{"Location", "file:///etc/hostname"}}});
    auto answer = send_http_request({.url = server.url("/")});
    EXPECT_FALSE(answer);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, BodiesOverTheCapFail) {
    ScriptedHttpServer server;
    const std::string body(1000, 'b');
    server.fallback({.body = body});
    auto at_cap = send_http_request({.url = server.url("/"), .max_body_bytes = 1000});
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->body, body);
    auto over = send_http_request({.url = server.url("/"), .max_body_bytes = 999});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "response body exceeds the limit of 999 bytes");

    // Without a Content-Length the cap is counted while reading, over ten chunks of 100 bytes.
    server.fallback({.headers = {{"Transfer-Encoding", "chunked"}},
                     .body = std::string(1000, 'c'),
                     .chunk_bytes = 100,
                     .content_type = ""});
    EXPECT_TRUE(send_http_request({.url = server.url("/"), .max_body_bytes = 1000}));
    auto chunked_over = send_http_request({.url = server.url("/"), .max_body_bytes = 950});
    ASSERT_FALSE(chunked_over);
    EXPECT_EQ(chunked_over.error(), "response body exceeds the limit of 950 bytes");
}

TEST(HttpClient, AServerThatNeverAnswersTimesOut) {
    ScriptedHttpServer server;
    server.fallback({.never_answer = true});
    auto answer = send_http_request({.url = server.url("/"), .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error(), HasSubstr("timed out"));
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, AStopRequestEndsARequestInFlight) {
    ScriptedHttpServer server;
    server.fallback({.never_answer = true});
    std::stop_source stop;
    std::thread stopper([&] {
        server.wait_for_requests(1);
        stop.request_stop();
    });
    // Without the stop this would wait for the whole hour.
    auto answer = send_http_request({.url = server.url("/"), .timeout = std::chrono::hours(1), .stop = stop.get_token()});
    stopper.join();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kRequestCancelledText);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, AStopRequestedBeforehandSendsNothing) {
    ScriptedHttpServer server;
    std::stop_source stop;
    stop.request_stop();
    auto answer = send_http_request({.url = server.url("/"), .stop = stop.get_token()});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kRequestCancelledText);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, NothingListeningIsAnError) {
    auto answer = send_http_request({.url = "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/"});
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().empty());
}

TEST(HttpClient, HeadersThatWouldSplitTheRequestAreRefused) {
    ScriptedHttpServer server;
    for (const HttpHeader& header : {HttpHeader{"X-Key", "a\r\nX-Evil: 1"}, HttpHeader{"X-Key", "a\nb"},
                                     HttpHeader{"X-Evil: 1\r\nX-Key", "a"}, HttpHeader{"", "a"},
                                     HttpHeader{"X:Key", "a"}}) {
        SCOPED_TRACE(header.name);
        EXPECT_FALSE(send_http_request({.url = server.url("/"), .headers = {header}}));
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, ManyThreadsAtOnce) {
    ScriptedHttpServer server;
    server.fallback([](const ScriptedHttpServer::Request& r) { return Reply{.body = r.target}; });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                auto answer = send_http_request({.url = server.url(path)});
                if (answer && answer->status == 200 && answer->body == path) ++good;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 30);
    EXPECT_EQ(server.request_count(), 30u);
}

}  // namespace
}  // namespace brimel::outbound
