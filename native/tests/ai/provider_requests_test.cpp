// The two request forms against local servers that speak the Messages API and Ollama's generate
// API: the bodies and headers as sent, the byte cuts, the reading of replies and every failure text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/classify.hpp"
#include "ai/provider_requests.hpp"
#include "support/client_error_text.hpp"
#include "support/fake_ai_services.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::ai {
namespace {

using test::FakeMessagesApi;
using test::FakeOllama;
using test::ScopedEnv;
using Reply = test::ScriptedHttpServer::Reply;

// Runs the Claude and Ollama classification calls against local fake services and checks both
// sides: the request each service recorded and the result or error text the caller got. The
// fixture starts both fakes and points the Claude base address at its fake through the
// environment, while Ollama calls take the address as an argument. A test sets a reply, makes the
// call, then compares request bodies byte for byte or error texts by whole or prefix. The URL
// builders are tested without the fixture.
constexpr const char* kKey = "sk-test-key";

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string closed_address() { return "http://127.0.0.1:" + std::to_string(test::unused_local_port()); }

class ProviderRequests : public testing::Test {
protected:
    // The order of these members matters: the initializer of `base` reads claude.base_url(), so
    // `claude` must be declared before it. Destruction runs in reverse, so the environment guards
    // go before the services they point at.
    FakeMessagesApi claude{kKey};
    FakeOllama ollama;
    // messages_url() heeds BRIMEL_CLAUDE_API_BASE only in test mode. Without this guard the Claude
    // calls in these tests would go to the public API.
    ScopedEnv test_mode{"BRIMEL_TEST_MODE", "1"};
    ScopedEnv base{"BRIMEL_CLAUDE_API_BASE", claude.base_url()};
};

TEST_F(ProviderRequests, ClaudeClassificationSendsTheMessagesRequestAndReadsTheReply) {
    // The object sits inside a Markdown code fence and the tags have capitals. The checks below
    // hold only if the object is taken out of the surrounding text and the tags are lower-cased,
    // "React" to "react".
    claude.reply_text("```json\n{\"content_type\":\"code\",\"tags\":[\"React\",\"API\"]}\n```");
    auto c = classify_with_claude("const x = 1;", kKey);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->content_type, "code");
    EXPECT_EQ(c->tags, (std::vector<std::string>{"react", "api"}));

    const auto requests = claude.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/messages");
    EXPECT_EQ(sent.header("x-api-key"), kKey);
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // Compact, members in ascending key order.
    const std::string expected = "{\"max_tokens\":200,\"messages\":[{\"content\":\"Classify this content:\\nconst x = 1;\","
                                 "\"role\":\"user\"}],\"model\":\"claude-haiku-4-5-20251001\",\"system\":" +
                                 to_json_text(SortedJson(std::string(kClassifierPrompt))) + "}";
    EXPECT_EQ(sent.body, expected);
    // The expected body above is built from the same constant, so it would follow any change to
    // the prompt. The fixed size makes a change of length show up here.
    EXPECT_EQ(kClassifierPrompt.size(), 511u);
}

TEST_F(ProviderRequests, OllamaClassificationSendsTheGenerateRequest) {
    ollama.reply_response("{\"content_type\":\"url\",\"tags\":[\"docs\"],\"suggested_project\":\"Web\"}");
    // Trailing slashes of the stored address do not double up.
    auto c = classify_with_ollama("https://example.org", ollama.base_url() + "///");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->content_type, "url");
    EXPECT_EQ(c->suggested_project, "Web");
    ASSERT_EQ(ollama.requests().size(), 1u);
    EXPECT_EQ(ollama.requests()[0].target, "/api/generate");
    const std::string prompt = std::string(kClassifierPrompt) + "\n\nContent to classify:\nhttps://example.org";
    // Ollama takes one prompt, so the instructions and the content are joined by a blank line,
    // where Claude gets them apart as `system` and `messages`. With `stream` false the service
    // answers with one JSON object instead of a series of them.
    EXPECT_EQ(ollama.requests()[0].body, "{\"model\":\"llama3.2\",\"options\":{\"num_predict\":200,\"temperature\":0.1},"
                                         "\"prompt\":" + to_json_text(SortedJson(prompt)) + ",\"stream\":false}");
}

TEST(GenerateUrl, KeepsABasePathAndDropsTrailingSlashes) {
    EXPECT_EQ(generate_url("http://127.0.0.1:11434"), "http://127.0.0.1:11434/api/generate");
    EXPECT_EQ(generate_url("http://127.0.0.1:11434///"), "http://127.0.0.1:11434/api/generate");
    EXPECT_EQ(generate_url("http://host/ollama/"), "http://host/ollama/api/generate");
    // An empty base is no error at this point and gives a path without a host. The failure comes
    // when the request is sent, as the empty address in the Ollama failure test shows.
    EXPECT_EQ(generate_url(""), "/api/generate");
}

TEST_F(ProviderRequests, InputsAreCutToTheirFirst2000BytesOnACharacterBoundary) {
    const std::string exact(2000, 'a');
    std::string euros;
    for (int i = 0; i < 700; ++i) euros += "\xE2\x82\xAC";  // 2100 bytes of 3-byte characters
    const struct {
        std::string content;
        // The last case shows the character boundary: 2000 / 3 is 666 with 2 bytes left over, so
        // byte 2000 lies inside the 667th euro sign and the cut moves back to 666 * 3 = 1998. The
        // ASCII case of 2001 bytes loses just its "b".
        std::string sent;
    } cases[] = {{"", ""}, {exact, exact}, {exact + "b", exact}, {euros, euros.substr(0, 1998)}};
    // An empty object is enough for a classification to succeed. The Claude calls get no reply set
    // here and rely on the default of their fake.
    ollama.set_default_response("{}");
    for (const auto& c : cases) {
        ASSERT_TRUE(classify_with_claude(c.content, kKey));
        ASSERT_TRUE(classify_with_ollama(c.content, ollama.base_url()));
    }
    const auto claude_bodies = claude.bodies();
    const auto ollama_bodies = ollama.bodies();
    ASSERT_EQ(claude_bodies.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(claude_bodies[i]["messages"][0]["content"], "Classify this content:\n" + cases[i].sent) << i;
        const std::string prompt = ollama_bodies[i]["prompt"];
        // 21 is the length of the searched text with its line break, so what remains is the
        // content alone.
        EXPECT_EQ(prompt.substr(prompt.find("Content to classify:\n") + 21), cases[i].sent) << i;
    }
}

TEST_F(ProviderRequests, ClaudeFailuresGiveTheirTexts) {
    // The expected text for this body is that of a failed request, not of a parse error: 10 MiB is
    // turned down before it is read as JSON.
    const std::string big(10 * 1024 * 1024, 'x');
    // The cases follow the order of the checks: status, JSON syntax, a string at content[0].text,
    // and last an object inside that string. Valid JSON of the wrong shape, even a top-level
    // array, counts as missing text. The bytes C3 28 are a parse error because C3 must be followed
    // by a continuation byte in UTF-8.
    const struct {
        Reply reply;
        std::string error;  // a prefix when it ends with "…"
    } cases[] = {
        {{.status = 401, .body = "{\"error\":\"bad key\"}"}, "Claude API error 401 Unauthorized: {\"error\":\"bad key\"}"},
        {{.status = 529, .body = "busy"}, "Claude API error 529 <unknown status code>: busy"},
        {{.body = "<html>oops</html>", .content_type = "text/html"}, "Claude response parse error: …"},
        {{.body = "{\"content\":[]}"}, "Missing text in Claude response"},
        {{.body = "{\"content\":[{\"type\":\"text\"}]}"}, "Missing text in Claude response"},
        {{.body = "{\"content\":[{\"type\":\"text\",\"text\":42}]}"}, "Missing text in Claude response"},
        {{.body = "{\"content\":\"text\"}"}, "Missing text in Claude response"},
        {{.body = "[1]"}, "Missing text in Claude response"},
        {{.body = "{\"content\":[{\"text\":\"\xC3\x28\"}]}"}, "Claude response parse error: …"},
        {{.body = big}, "Claude API request failed: …"},
        {{.body = "{\"content\":[{\"text\":\"no braces here\"}]}"}, "No JSON object found in AI response"},
    };
    for (const auto& c : cases) {
        claude.reply(c.reply);
        auto result = classify_with_claude("x", kKey);
        ASSERT_FALSE(result) << c.error;
        // The ellipsis takes three bytes in UTF-8, so cutting 3 from the size leaves just the
        // prefix with its closing space.
        if (c.error.ends_with("…"))
            EXPECT_TRUE(starts_with(result.error(), c.error.substr(0, c.error.size() - 3))) << result.error();
        else
            EXPECT_EQ(result.error(), c.error);
    }
}

TEST_F(ProviderRequests, AWrongKeyIsTheServiceErrorAndAKeyWithALineBreakIsNeverSent) {
    auto wrong = classify_with_claude("x", "sk-other");
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(starts_with(wrong.error(), "Claude API error 401 Unauthorized: {\"type\":\"error\"")) << wrong.error();
    // Counted after the first call, since the request with the wrong key did reach the service. An
    // equal count later proves that the second call sent nothing.
    const size_t before = claude.requests().size();
    // CR LF ends a header line, so the rest of this key would become a header of its own. The call
    // has to fail before sending.
    auto broken = classify_with_claude("x", "sk\r\nX-Injected: 1");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(starts_with(broken.error(), "Claude API request failed: ")) << broken.error();
    EXPECT_EQ(claude.requests().size(), before);
}

TEST_F(ProviderRequests, OllamaFailuresGiveTheirTexts) {
    // Unlike Claude, the status does not appear in the error: a 404 with a JSON body is reported
    // for its missing field, and a 500 with HTML as a parse error. A blank `response` passes the
    // field check and fails only in the search for an object.
    const struct {
        Reply reply;
        std::string error;
    } cases[] = {
        {{.status = 404, .body = "{\"error\":\"model 'llama3.2' not found\"}"}, "Missing 'response' field in Ollama output"},
        {{.status = 500, .body = "<html>down</html>", .content_type = "text/html"}, "Ollama response parse error: …"},
        {{.body = "{\"response\":null}"}, "Missing 'response' field in Ollama output"},
        {{.body = "{\"response\":\"   \"}"}, "No JSON object found in AI response"},
    };
    for (const auto& c : cases) {
        ollama.reply(c.reply);
        auto result = classify_with_ollama("x", ollama.base_url());
        ASSERT_FALSE(result) << c.error;
        if (c.error.ends_with("…"))
            EXPECT_TRUE(starts_with(result.error(), c.error.substr(0, c.error.size() - 3))) << result.error();
        else
            EXPECT_EQ(result.error(), c.error);
    }
    // A closed port, an empty address and a text that is no URL all end in the same failure to
    // send, so callers see one prefix for each of them.
    for (const std::string address : {closed_address(), std::string(), std::string("not a url")}) {
        auto result = classify_with_ollama("x", address);
        ASSERT_FALSE(result);
        EXPECT_TRUE(starts_with(result.error(), "Ollama request failed: ")) << address << ": " << result.error();
    }
}

TEST_F(ProviderRequests, AServiceThatIsDownGivesTheClientsTextAndClassifiesOnceItIsBackOnItsPort) {
    ollama.set_default_response(R"({"content_type":"code","tags":["Back"]})");
    claude.set_default_text(R"({"content_type":"code","tags":["Back"]})");
    const struct {
        const char* what;
        test::ScriptedJsonService& service;
        // Built while the service is still up, so that the comparison request below goes to the
        // same address as the classification.
        std::string url;
        std::string prefix;
        std::function<Result<Classification>()> classify;
    } cases[] = {
        {"Ollama", ollama, ollama.base_url() + "/api/generate", "Ollama request failed: ",
         [&] { return classify_with_ollama("x", ollama.base_url()); }},
        {"Claude", claude, claude.base_url() + "/v1/messages", "Claude API request failed: ",
         [&] { return classify_with_claude("x", kKey); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.service.server().go_down();
        auto down = c.classify();
        ASSERT_FALSE(down);
        // The expected wording comes from the client's own failure at the same URL, which keeps
        // system-dependent text out of the test. Elapsed times are removed from both sides because
        // two attempts seldom take equally long.
        EXPECT_EQ(test::without_elapsed_time(down.error()),
                  c.prefix + test::without_elapsed_time(test::client_error_text(
                                 {.method = outbound::HttpMethod::Post, .url = c.url})));

        c.service.server().come_back();
        auto up = c.classify();
        ASSERT_TRUE(up) << up.error();
        EXPECT_EQ(up->content_type, "code");
        EXPECT_EQ(up->tags, std::vector<std::string>{"back"});
        // One request in total: the attempt made while the service was down left no trace, and the
        // later one was sent once.
        EXPECT_EQ(c.service.request_count(), 1u);
    }
}

TEST_F(ProviderRequests, AReplySlowerThanTheTimeOutIsATransportFailure) {
    claude.reply({.never_answer = true});
    MessagesRequest request;
    request.max_tokens = 1;
    request.content = "x";
    request.timeout = std::chrono::milliseconds(300);
    // The two texts tell a failed exchange from an unreadable reply, with {} standing for the
    // detail. A time-out must use the first.
    request.texts = {"Sent badly: {}", "Read badly: {}"};
    auto result = send_messages(request, kKey);
    ASSERT_FALSE(result);
    EXPECT_TRUE(starts_with(result.error(), "Sent badly: ")) << result.error();
    // The first letter is left off so that both "Timed out" and "timed out" match.
    EXPECT_NE(result.error().find("imed out"), std::string::npos) << result.error();
}

TEST(MessagesUrl, OnlyTestModeMayPointAtAnotherServer) {
    // Set for the whole test, so the first half shows that the address is ignored while test mode
    // is off. The inner scope ends that setting before test mode is switched on.
    ScopedEnv base{"BRIMEL_CLAUDE_API_BASE", "http://127.0.0.1:9"};
    {
        ScopedEnv mode{"BRIMEL_TEST_MODE", std::nullopt};
        EXPECT_EQ(messages_url(), "https://api.anthropic.com/v1/messages");
    }
    ScopedEnv mode{"BRIMEL_TEST_MODE", "1"};
    EXPECT_EQ(messages_url(), "http://127.0.0.1:9/v1/messages");
}

}  // namespace
}  // namespace brimel::ai
