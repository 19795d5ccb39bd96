// Fakes of the two AI services the program calls, each on a ScriptedHttpServer of its own. Each
// checks a request the way the service does and refuses it with the service's error object;
// a request it accepts gets the next scripted outcome (one per accepted request, in order), else
// the default text.
//
//   FakeMessagesApi api("sk-test");
//   api.reply_text("Summary");                       // first accepted request
//   api.reply({.status = 529, .body = "{...}"});     // second, as given
//   send_http_request({.method = HttpMethod::Post, .url = api.base_url() + "/v1/messages", ...});
//   api.bodies()[0]["model"];
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "support/scripted_http_server.hpp"

namespace brimel::test {

// What both fakes share: one POST route, its checks, the scripted outcomes and the bodies log.
// Safe for requests from several threads at once.
class ScriptedJsonService {
public:
    using Reply = ScriptedHttpServer::Reply;
    using Request = ScriptedHttpServer::Request;

    ScriptedJsonService(const ScriptedJsonService&) = delete;
    ScriptedJsonService& operator=(const ScriptedJsonService&) = delete;

    // The next outcome is this reply as given (delays and held replies too).
    void reply(Reply raw);

    // The parsed bodies of the accepted requests, in order.
    std::vector<nlohmann::json> bodies() const;
    std::vector<Request> requests() const { return server_.requests(); }
    size_t request_count() const { return server_.request_count(); }
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return server_.wait_for_requests(count, timeout);
    }
    // "http://127.0.0.1:PORT", without a path.
    std::string base_url() const { return server_.url(""); }
    // For routes of a test's own beside the service's.
    ScriptedHttpServer& server() { return server_; }

protected:
    // The parsed body of a request the service accepts, else its refusal.
    using Check = std::function<std::expected<nlohmann::json, Reply>(const Request&)>;
    // The success answer for an accepted body, the scripted text and the request's ordinal (from 1).
    using Answer = std::function<Reply(const nlohmann::json& body, const std::string& text, size_t ordinal)>;

    ScriptedJsonService(std::string path, Check check, Answer answer, std::string default_text);
    ~ScriptedJsonService() = default;

    void script_text(std::string text);
    void set_default(std::string text);

private:
    Reply serve(const Request& request);

    const Check check_;
    const Answer answer_;
    mutable std::mutex mutex_;
    std::deque<std::variant<std::string, Reply>> outcomes_;
    std::string default_text_;
    std::vector<nlohmann::json> bodies_;
    ScriptedHttpServer server_;  // last: it stops before the rest is destroyed
};

// Anthropic's Messages API: POST /v1/messages with x-api-key, anthropic-version 2023-06-01 and a
// JSON body of model, max_tokens and one user message.
class FakeMessagesApi : public ScriptedJsonService {
public:
    explicit FakeMessagesApi(std::string api_key);

    // The next outcome is a message whose one text block is `text`, for the request's model.
    void reply_text(std::string text) { script_text(std::move(text)); }
    // The text when nothing is scripted; "{}" at first.
    void set_default_text(std::string text) { set_default(std::move(text)); }
};

// An Ollama server's generate API: POST /api/generate with a JSON body of model, prompt and
// stream false.
class FakeOllama : public ScriptedJsonService {
public:
    FakeOllama();

    // The next outcome is a finished generation whose response is `text`.
    void reply_response(std::string text) { script_text(std::move(text)); }
    // The response when nothing is scripted; "" at first.
    void set_default_response(std::string text) { set_default(std::move(text)); }
};

}  // namespace brimel::test
