// The scripted server and the AI service fakes, driven through the program's own HTTP client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outbound/http_client.hpp"
#include "support/fake_ai_services.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::outbound {
namespace {

using test::FakeMessagesApi;
using test::FakeOllama;
using test::ScriptedHttpServer;
using ::testing::HasSubstr;
using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

// Against hanging only: how long a stop or an answer may take before the test gives up on it.
constexpr auto kHangGuard = 10s;

HttpRequest post(std::string url, std::vector<HttpHeader> headers, std::string body) {
    return {.method = HttpMethod::Post, .url = std::move(url), .headers = std::move(headers), .body = std::move(body)};
}

// Destroys the server on another thread; false when that does not end within the guard (the
// thread is then left behind, so that the failure is reported rather than waited out).
bool destroy_within_guard(std::unique_ptr<ScriptedHttpServer> server) {
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    std::thread([s = std::move(server), d = std::move(destroyed)]() mutable {
        s.reset();
        d.set_value();
    }).detach();
    return done.wait_for(kHangGuard) == std::future_status::ready;
}

TEST(ScriptedHttpServer, RoutesByExactMethodAndPathAndAnswers404Elsewhere) {
    ScriptedHttpServer server;
    server.route("GET", "/v1/items", [](const auto&) { return Reply{.status = 201, .body = "items"}; });
    server.route("POST", "/v1/items", [](const auto&) { return Reply{.body = "posted"}; });
    struct Case {
        HttpMethod method;
        std::string path;
        long status;
        std::string body;
    };
    for (const auto& c : std::vector<Case>{{HttpMethod::Get, "/v1/items", 201, "items"},
                                           {HttpMethod::Get, "/v1/items?cursor=2", 201, "items"},
                                           {HttpMethod::Post, "/v1/items", 200, "posted"},
                                           {HttpMethod::Get, "/v1/items/", 404, ""},
                                           {HttpMethod::Get, "/v1", 404, ""},
                                           {HttpMethod::Post, "/v1/other", 404, ""}}) {
        SCOPED_TRACE(c.path);
        auto answer = send_http_request({.method = c.method, .url = server.url(c.path)});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
    }
    EXPECT_EQ(server.request_count(), 6u);
}

TEST(ScriptedHttpServer, QueuedRepliesComeFirstInOrderThenTheHandler) {
    ScriptedHttpServer server;
    server.route("GET", "/r", [](const auto&) { return Reply{.body = "handler"}; });
    server.enqueue("GET", "/r", {.status = 503, .body = "first"});
    server.enqueue("GET", "/r", {.status = 429, .body = "second"});
    // A route of queued replies only: they, then 404.
    server.enqueue("GET", "/once", {.body = "once"});

    std::vector<std::pair<long, std::string>> got;
    for (const char* path : {"/r", "/r", "/r", "/r", "/once", "/once"}) {
        auto answer = send_http_request({.url = server.url(path)});
        ASSERT_TRUE(answer) << answer.error();
        got.emplace_back(answer->status, answer->body);
    }
    EXPECT_EQ(got, (std::vector<std::pair<long, std::string>>{
                       {503, "first"}, {429, "second"}, {200, "handler"}, {200, "handler"}, {200, "once"}, {404, ""}}));
}

TEST(ScriptedHttpServer, WhatNoRouteAnswersGoesToTheFallbackWhateverItsMethodAndPath) {
    ScriptedHttpServer server;
    server.route("GET", "/routed", [](const auto&) { return Reply{.body = "routed"}; });
    server.enqueue("POST", "/once", {.body = "once"});
    server.fallback([](const ScriptedHttpServer::Request& r) {
        return Reply{.status = 202, .body = r.method + " " + r.target};
    });
    struct Case {
        HttpMethod method;
        std::string target;
        long status;
        std::string body;
    };
    for (const auto& c : std::vector<Case>{{HttpMethod::Get, "/routed", 200, "routed"},
                                           {HttpMethod::Post, "/routed", 202, "POST /routed"},
                                           {HttpMethod::Post, "/once", 200, "once"},
                                           {HttpMethod::Post, "/once", 202, "POST /once"},
                                           {HttpMethod::Get, "/any/where?x=1", 202, "GET /any/where?x=1"}}) {
        SCOPED_TRACE(c.target);
        auto answer = send_http_request({.method = c.method, .url = server.url(c.target)});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
    }

    server.fallback({.status = 418, .body = "replaced"});
    auto replaced = send_http_request({.url = server.url("/other")});
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(replaced->status, 418);
    EXPECT_EQ(replaced->body, "replaced");
    EXPECT_EQ(server.request_count(), 6u);
}

TEST(ScriptedHttpServer, LogsMethodPathTargetHeadersAndBody) {
    ScriptedHttpServer server;
    std::string seen_by_handler;
    server.route("POST", "/hook", [&](const ScriptedHttpServer::Request& r) {
        seen_by_handler = r.body;
        return Reply{};
    });
    ASSERT_TRUE(send_http_request({.url = server.url("/first")}));
    auto answer = send_http_request(post(server.url("/hook?a=1&b=%20x"),
                                         {{"X-Token", "t-1"}, {"Content-Type", "application/json"}}, "{\"k\":1}"));
    ASSERT_TRUE(answer) << answer.error();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/first");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/hook");
    EXPECT_EQ(requests[1].target, "/hook?a=1&b=%20x");
    EXPECT_EQ(requests[1].body, "{\"k\":1}");
    EXPECT_EQ(requests[1].header("x-token"), "t-1");
    EXPECT_EQ(requests[1].header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(requests[1].header("X-Absent"), std::nullopt);
    EXPECT_EQ(seen_by_handler, "{\"k\":1}");
}

TEST(ScriptedHttpServer, EveryMethodIsRecordedAndDispatched) {
    ScriptedHttpServer server;
    for (const char* method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"})
        server.route(method, "/m", [method](const auto&) { return Reply{.headers = {{"X-Method", method}}, .body = method}; });
    // The program's client has GET and POST only; the library's own client sends the rest.
    httplib::Client client("127.0.0.1", server.port());
    const std::vector<std::pair<std::string, httplib::Result>> results = [&] {
        std::vector<std::pair<std::string, httplib::Result>> r;
        r.emplace_back("GET", client.Get("/m"));
        r.emplace_back("HEAD", client.Head("/m"));
        r.emplace_back("POST", client.Post("/m", "p", "text/plain"));
        r.emplace_back("PUT", client.Put("/m", "u", "text/plain"));
        r.emplace_back("PATCH", client.Patch("/m", "a", "text/plain"));
        r.emplace_back("DELETE", client.Delete("/m"));
        return r;
    }();
    for (const auto& [method, result] : results) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("X-Method"), method);
        EXPECT_EQ(result->body, method == "HEAD" ? "" : method);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    std::vector<std::string> methods;
    for (const auto& r : requests) methods.push_back(r.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"}));
    EXPECT_EQ(requests[4].body, "a");
}

TEST(ScriptedHttpServer, RepliesGoOutAsScripted) {
    ScriptedHttpServer server;
    const std::string html = "<html><body>Bad gateway</body></html>";
    server.enqueue("GET", "/r", {.headers = {{"Retry-After", "3"}}, .body = "{\"a\":[1,2,3,4,5,6,7,8,9]}"});
    server.enqueue("GET", "/r", {.status = 502, .body = html, .content_type = "text/html"});
    server.enqueue("GET", "/r", {.status = 204, .content_type = ""});
    // Asking for gzip does not change the bytes: the body is sent as given.
    const std::vector<HttpHeader> gzip{{"Accept-Encoding", "gzip, br"}};

    auto json = send_http_request({.url = server.url("/r"), .headers = gzip});
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(json->body, "{\"a\":[1,2,3,4,5,6,7,8,9]}");
    EXPECT_EQ(json->header("Content-Type"), "application/json");
    EXPECT_EQ(json->header("Retry-After"), "3");
    EXPECT_EQ(json->header("Content-Encoding"), std::nullopt);

    auto page = send_http_request({.url = server.url("/r"), .headers = gzip});
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->status, 502);
    EXPECT_EQ(page->body, html);
    EXPECT_EQ(page->header("Content-Type"), "text/html");
    EXPECT_EQ(page->header("Content-Encoding"), std::nullopt);

    auto empty = send_http_request({.url = server.url("/r")});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(empty->body, "");
    EXPECT_EQ(empty->header("Content-Type"), std::nullopt);
}

TEST(ScriptedHttpServer, LargeAndChunkedBodiesArriveWhole) {
    ScriptedHttpServer server;
    std::string large(10'000'000, 'x');
    for (size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>('a' + i % 26);
    server.enqueue("POST", "/big", {.body = large});
    server.enqueue("POST", "/big", {.headers = {{"Transfer-Encoding", "chunked"}}, .body = large});
    const std::string upload(16u << 20, 'u');

    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        // Asking for gzip changes nothing here either.
        auto answer = send_http_request(
            post(server.url("/big"), {{"Content-Type", "text/plain"}, {"Accept-Encoding", "gzip"}}, upload));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, 200);
        EXPECT_TRUE(answer->body == large) << answer->body.size();
        EXPECT_EQ(answer->header("Transfer-Encoding").has_value(), chunked);
        EXPECT_EQ(answer->header("Content-Length").has_value(), !chunked);
        EXPECT_EQ(answer->header("Content-Encoding"), std::nullopt);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].body == upload) << requests[1].body.size();
}

TEST(ScriptedHttpServer, AChunkedBodyGoesOutInChunksOfTheGivenSize) {
    ScriptedHttpServer server;
    std::string body(1000, 'c');
    for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
    server.enqueue("GET", "/c", {.headers = {{"Transfer-Encoding", "chunked"}}, .body = body, .chunk_bytes = 100});
    // The library's client hands over each chunk on its own, so no piece is longer than a chunk.
    httplib::Client client("127.0.0.1", server.port());
    std::string received;
    std::vector<size_t> pieces;
    auto result = client.Get("/c", [&](const char* data, size_t length) {
        received.append(data, length);
        pieces.push_back(length);
        return true;
    });
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(received, body);
    EXPECT_THAT(pieces, ::testing::Each(::testing::Le(100u)));
}

TEST(ScriptedHttpServer, ADelayedReplyComesLateAndOneBeyondTheClientsTimeOutTimesOut) {
    auto server = std::make_unique<ScriptedHttpServer>();
    server->enqueue("GET", "/slow", {.body = "late", .delay = 300ms});
    server->enqueue("GET", "/slow", {.body = "too late", .delay = 1h});

    auto late = send_http_request({.url = server->url("/slow")});
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(late->body, "late");

    auto too_late = send_http_request({.url = server->url("/slow"), .timeout = 300ms});
    ASSERT_FALSE(too_late);
    EXPECT_THAT(too_late.error(), HasSubstr("timed out"));
    // The hour-long wait is still on a worker; the stop ends it.
    EXPECT_TRUE(destroy_within_guard(std::move(server)));
}

TEST(ScriptedHttpServer, AHeldReplyEndsWhenTheServerStops) {
    auto server = std::make_unique<ScriptedHttpServer>();
    server->enqueue("POST", "/held", {.body = "never", .never_answer = true});
    auto client = std::async(std::launch::async, [url = server->url("/held")] {
        return send_http_request(post(url, {}, "x"));  // the default half-minute time-out
    });
    ASSERT_TRUE(server->wait_for_requests(1));
    ASSERT_TRUE(destroy_within_guard(std::move(server)));
    ASSERT_EQ(client.wait_for(kHangGuard), std::future_status::ready);
    const auto answer = client.get();
    EXPECT_FALSE(answer) << "status " << answer->status << ": " << answer->body;
}

TEST(ScriptedHttpServer, ServesOtherRequestsWhileOneIsHeld) {
    auto server = std::make_unique<ScriptedHttpServer>();
    server->route("GET", "/held", [](const auto&) { return Reply{.never_answer = true}; });
    server->route("GET", "/quick", [](const auto&) { return Reply{.body = "quick"}; });
    std::vector<std::future<Result<HttpResponse>>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::async(std::launch::async, [url = server->url("/held")] {
            return send_http_request({.url = url});
        }));
    ASSERT_TRUE(server->wait_for_requests(3));

    auto quick = send_http_request({.url = server->url("/quick"), .timeout = kHangGuard});
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(quick->body, "quick");
    for (auto& h : held) EXPECT_NE(h.wait_for(0s), std::future_status::ready);

    ASSERT_TRUE(destroy_within_guard(std::move(server)));
    for (auto& h : held) {
        ASSERT_EQ(h.wait_for(kHangGuard), std::future_status::ready);
        EXPECT_FALSE(h.get());
    }
}

TEST(ScriptedHttpServer, ADownServiceRefusesConnectionsAndComesBackOnItsPortWithItsRoutesAndLog) {
    ScriptedHttpServer server;
    server.route("GET", "/up", [](const auto&) { return Reply{.body = "up"}; });
    server.enqueue("GET", "/queued", {.body = "kept for later"});
    server.enqueue("POST", "/held", {.never_answer = true});
    const std::string url = server.url("/up");
    ASSERT_TRUE(send_http_request({.url = url}));
    auto held = std::async(std::launch::async, [&] { return send_http_request(post(server.url("/held"), {}, "x")); });
    ASSERT_TRUE(server.wait_for_requests(2));

    server.go_down();
    ASSERT_EQ(held.wait_for(kHangGuard), std::future_status::ready) << "a request in progress is cut";
    EXPECT_FALSE(held.get());
    auto refused = send_http_request({.url = url});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("Failed to connect to 127.0.0.1 port " + std::to_string(server.port())));

    server.come_back();
    EXPECT_EQ(server.url("/up"), url);
    auto up = send_http_request({.url = url});
    ASSERT_TRUE(up) << up.error();
    EXPECT_EQ(up->body, "up");
    auto queued = send_http_request({.url = server.url("/queued")});
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_EQ(queued->body, "kept for later");
    EXPECT_EQ(server.request_count(), 4u) << "the log of both times up";
}

// --- The Messages API fake ----------------------------------------------------------------------

const std::string kGoodMessage =
    R"({"model":"claude-haiku-4-5","max_tokens":256,"messages":[{"role":"user","content":"Sum up: hi"}]})";

std::vector<HttpHeader> messages_headers(std::string key) {
    return {{"x-api-key", std::move(key)}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}};
}

TEST(FakeMessagesApi, AnswersScriptedOutcomesInOrderThenTheDefault) {
    FakeMessagesApi api("sk-ant-test");
    api.reply_text("First summary");
    api.reply({.status = 500, .body = R"({"type":"error","error":{"type":"api_error","message":"boom"}})"});
    api.reply_text("Third");
    const auto send = [&] {
        auto answer = send_http_request(post(api.base_url() + "/v1/messages", messages_headers("sk-ant-test"), kGoodMessage));
        EXPECT_TRUE(answer) << answer.error();
        return answer.value_or(HttpResponse{});
    };

    const auto first = send();
    EXPECT_EQ(first.status, 200);
    const auto message = nlohmann::json::parse(first.body);
    EXPECT_EQ(message["type"], "message");
    EXPECT_EQ(message["role"], "assistant");
    EXPECT_EQ(message["model"], "claude-haiku-4-5");
    EXPECT_EQ(message["stop_reason"], "end_turn");
    EXPECT_THAT(message["id"].get<std::string>(), ::testing::StartsWith("msg_"));
    ASSERT_EQ(message["content"].size(), 1u);
    EXPECT_EQ(message["content"][0]["type"], "text");
    EXPECT_EQ(message["content"][0]["text"], "First summary");

    const auto error = send();
    EXPECT_EQ(error.status, 500);
    EXPECT_EQ(nlohmann::json::parse(error.body)["error"]["type"], "api_error");
    EXPECT_EQ(nlohmann::json::parse(send().body)["content"][0]["text"], "Third");
    EXPECT_EQ(nlohmann::json::parse(send().body)["content"][0]["text"], "{}");
    api.set_default_text("Default");
    EXPECT_EQ(nlohmann::json::parse(send().body)["content"][0]["text"], "Default");

    const auto bodies = api.bodies();
    ASSERT_EQ(bodies.size(), 5u);
    EXPECT_EQ(bodies[0], nlohmann::json::parse(kGoodMessage));
    EXPECT_EQ(api.requests()[0].header("x-api-key"), "sk-ant-test");
}

TEST(FakeMessagesApi, RefusesWhatTheServiceRefusesWithoutUsingAnOutcome) {
    FakeMessagesApi api("sk-ant-test");
    api.reply_text("for the good one");
    const auto with = [](std::vector<HttpHeader> headers, const std::string& drop) {
        std::erase_if(headers, [&](const HttpHeader& h) { return h.name == drop; });
        return headers;
    };
    auto good = messages_headers("sk-ant-test");
    struct Case {
        const char* what;
        std::vector<HttpHeader> headers;
        std::string body;
        long status;
        const char* error_type;
    };
    const std::vector<Case> cases{
        {"wrong key", messages_headers("sk-ant-other"), kGoodMessage, 401, "authentication_error"},
        {"no key", with(good, "x-api-key"), kGoodMessage, 401, "authentication_error"},
        {"no version", with(good, "anthropic-version"), kGoodMessage, 400, "invalid_request_error"},
        {"other version",
         {{"x-api-key", "sk-ant-test"}, {"anthropic-version", "2024-01-01"}, {"content-type", "application/json"}},
         kGoodMessage, 400, "invalid_request_error"},
        {"form body", with(good, "content-type"), kGoodMessage, 400, "invalid_request_error"},
        {"not JSON", good, "model=x", 400, "invalid_request_error"},
        {"an array", good, "[]", 400, "invalid_request_error"},
        {"no model", good, R"({"max_tokens":9,"messages":[{"role":"user","content":"x"}]})", 400,
         "invalid_request_error"},
        {"text max_tokens", good, R"({"model":"m","max_tokens":"9","messages":[{"role":"user","content":"x"}]})",
         400, "invalid_request_error"},
        {"no messages", good, R"({"model":"m","max_tokens":9})", 400, "invalid_request_error"},
        {"assistant role", good, R"({"model":"m","max_tokens":9,"messages":[{"role":"assistant","content":"x"}]})",
         400, "invalid_request_error"},
        {"numeric content", good, R"({"model":"m","max_tokens":9,"messages":[{"role":"user","content":7}]})", 400,
         "invalid_request_error"},
        {"invalid UTF-8", good, "{\"model\":\"m\xff\",\"max_tokens\":9,\"messages\":[{\"role\":\"user\",\"content\":\"x\"}]}",
         400, "invalid_request_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = send_http_request(post(api.base_url() + "/v1/messages", c.headers, c.body));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status);
        const auto error = nlohmann::json::parse(answer->body, nullptr, false);
        EXPECT_EQ(error.value("type", ""), "error") << answer->body;
        EXPECT_EQ(error["error"].value("type", ""), c.error_type) << answer->body;
        EXPECT_TRUE(error["error"]["message"].is_string()) << answer->body;
    }
    EXPECT_TRUE(api.bodies().empty());

    const std::string array_content =
        R"({"model":"m","max_tokens":1,"messages":[{"role":"user","content":[{"type":"text","text":"x"}]}]})";
    auto accepted = send_http_request(post(api.base_url() + "/v1/messages", good, array_content));
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(nlohmann::json::parse(accepted->body)["content"][0]["text"], "for the good one");
    EXPECT_EQ(api.request_count(), cases.size() + 1);
}

TEST(FakeMessagesApi, EachOutcomeGoesToExactlyOneOfManyParallelRequests) {
    FakeMessagesApi api("k");
    constexpr int kRequests = 12;
    std::set<std::string> scripted;
    for (int i = 0; i < kRequests; ++i) {
        scripted.insert("answer " + std::to_string(i));
        api.reply_text("answer " + std::to_string(i));
    }
    std::vector<std::future<Result<HttpResponse>>> sent;
    for (int i = 0; i < kRequests; ++i)
        sent.push_back(std::async(std::launch::async, [&] {
            return send_http_request(post(api.base_url() + "/v1/messages", messages_headers("k"), kGoodMessage));
        }));
    std::set<std::string> answered;
    for (auto& s : sent) {
        auto answer = s.get();
        ASSERT_TRUE(answer) << answer.error();
        answered.insert(nlohmann::json::parse(answer->body)["content"][0]["text"].get<std::string>());
    }
    EXPECT_EQ(answered, scripted);
    EXPECT_EQ(api.bodies().size(), static_cast<size_t>(kRequests));
}

// --- The Ollama fake ----------------------------------------------------------------------------

const std::vector<HttpHeader> kJson{{"Content-Type", "application/json"}};

TEST(FakeOllama, AnswersScriptedResponsesRawRepliesThenTheDefault) {
    FakeOllama ollama;
    ollama.reply_response("A title");
    ollama.reply({.status = 404, .body = R"({"error":"model 'llama3.2' not found"})"});
    const std::string url = ollama.base_url() + "/api/generate";
    const std::string body = R"({"model":"llama3.2","prompt":"Name this","stream":false})";

    auto first = send_http_request(post(url, kJson, body));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->status, 200);
    const auto generated = nlohmann::json::parse(first->body);
    EXPECT_EQ(generated["model"], "llama3.2");
    EXPECT_EQ(generated["response"], "A title");
    EXPECT_EQ(generated["done"], true);
    EXPECT_TRUE(generated["created_at"].is_string());

    auto missing = send_http_request(post(url, kJson, body));
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(nlohmann::json::parse(missing->body).contains("response"));

    auto blank = send_http_request(post(url, kJson, body));
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(nlohmann::json::parse(blank->body)["response"], "");
    ollama.set_default_response("Fallback");
    EXPECT_EQ(nlohmann::json::parse(send_http_request(post(url, kJson, body))->body)["response"], "Fallback");

    ASSERT_EQ(ollama.bodies().size(), 4u);
    EXPECT_EQ(ollama.bodies()[0]["prompt"], "Name this");
    EXPECT_EQ(ollama.base_url(), "http://127.0.0.1:" + std::to_string(ollama.server().port()));
}

TEST(FakeOllama, RefusesBadRequestsWithAnErrorObject) {
    FakeOllama ollama;
    ollama.reply_response("kept for later");
    struct Case {
        const char* what;
        std::vector<HttpHeader> headers;
        std::string body;
    };
    const std::vector<Case> cases{
        {"no content type", {}, R"({"model":"m","prompt":"p","stream":false})"},
        {"not JSON", kJson, "model=m"},
        {"no model", kJson, R"({"prompt":"p","stream":false})"},
        {"numeric prompt", kJson, R"({"model":"m","prompt":1,"stream":false})"},
        {"streaming", kJson, R"({"model":"m","prompt":"p","stream":true})"},
        {"stream left out", kJson, R"({"model":"m","prompt":"p"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = send_http_request(post(ollama.base_url() + "/api/generate", c.headers, c.body));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, 400);
        const auto error = nlohmann::json::parse(answer->body, nullptr, false);
        EXPECT_TRUE(error.is_object() && error["error"].is_string()) << answer->body;
    }
    EXPECT_TRUE(ollama.bodies().empty());
    auto other_path = send_http_request(post(ollama.base_url() + "/api/chat", kJson, "{}"));
    ASSERT_TRUE(other_path) << other_path.error();
    EXPECT_EQ(other_path->status, 404);
}

}  // namespace
}  // namespace brimel::outbound
