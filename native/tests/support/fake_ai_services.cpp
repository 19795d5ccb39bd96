/*
 * Answers POST requests in the shape of two AI services, from outcomes a test scripts beforehand.
 * Each fake hands ScriptedJsonService a check and an answer function; the base class runs the
 * check, logs the accepted body, takes the next outcome and has the answer function wrap a
 * scripted text in the service's JSON. Checks and answers keep no state of their own: the queue,
 * the default text and the log belong to the base class, under one mutex. Outcomes have to be
 * scripted before the request that should receive them arrives.
 */
#include "support/fake_ai_services.hpp"

#include <algorithm>
#include <cctype>

#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::test {

namespace {

using Reply = ScriptedHttpServer::Reply;
using Request = ScriptedHttpServer::Request;
using Refusal = std::unexpected<Reply>;

Reply json_reply(int status, const OrderedJson& body) { return {.status = status, .body = to_json_text(body)}; }

bool has_json_content_type(const Request& request) {
    const std::string value = request.header("Content-Type").value_or("");
    // Parameters after the first ';' don't count: "Application/JSON; charset=utf-8" is cut,
    // trimmed and lowercased to "application/json". Without a ';', find gives npos and substr
    // keeps the whole value; a missing header became "" above and fails the comparison.
    std::string media(trim_white_space(std::string_view(value).substr(0, value.find(';'))));
    std::ranges::transform(media, media.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return media == "application/json";
}

// The body when it is a JSON object (invalid UTF-8 is refused, as the services do).
std::optional<nlohmann::json> parse_object(const std::string& body) {
    // The `false` turns exceptions off, so a syntax error comes back as a discarded value. Arrays
    // and bare values parse, but are turned down as well.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

template <class Is>
bool field_is(const nlohmann::json& object, const char* key, Is is) {
    // The predicate runs only on a key that exists, so a missing field and one of the wrong kind
    // get the same refusal.
    const auto found = object.find(key);
    return found != object.end() && is(*found);
}

const auto is_string = [](const nlohmann::json& v) { return v.is_string(); };

// --- Messages API -------------------------------------------------------------------------------

Refusal anthropic_error(int status, const char* type, std::string message) {
    // Each inner pair starts with a string, so the JSON library reads the braces as objects:
    // {"type":"error","error":{"type":...,"message":...}}.
    return Refusal(json_reply(status, {{"type", "error"}, {"error", {{"type", type}, {"message", std::move(message)}}}}));
}

Refusal invalid_request(std::string message) {
    return anthropic_error(400, "invalid_request_error", std::move(message));
}

bool is_one_user_message(const nlohmann::json& messages) {
    // The order matters: messages[0] needs a non-empty array, and value() below throws on anything
    // but an object.
    if (!messages.is_array() || messages.size() != 1 || !messages[0].is_object()) return false;
    const auto& message = messages[0];
    return message.value("role", "") == "user" &&
           field_is(message, "content", [](const nlohmann::json& c) { return c.is_string() || c.is_array(); });
}

std::expected<nlohmann::json, Reply> check_message_request(const std::string& api_key, const Request& request) {
    // The key comes first, so a request with a wrong key and a broken body gets 401, not 400. A
    // missing header is an empty optional, which equals no key.
    if (request.header("x-api-key") != api_key) return anthropic_error(401, "authentication_error", "invalid x-api-key");
    const auto version = request.header("anthropic-version");
    if (!version) return invalid_request("anthropic-version: header is required");
    if (*version != "2023-06-01") return invalid_request("anthropic-version: unknown version " + *version);
    if (!has_json_content_type(request)) return invalid_request("content-type: must be application/json");
    auto body = parse_object(request.body);
    if (!body) return invalid_request("the body is not a JSON object");
    if (!field_is(*body, "model", is_string)) return invalid_request("model: Field required");
    // Only a JSON integer passes: 0, 1.5 and "1024" are all refused.
    if (!field_is(*body, "max_tokens", [](const nlohmann::json& v) { return v.is_number_integer() && v >= 1; }))
        return invalid_request("max_tokens: must be an integer of at least 1");
    if (!field_is(*body, "messages", is_one_user_message))
        return invalid_request("messages: must hold one user message with a string or array content");
    // Without the move the whole JSON tree would be copied, since *body isn't a plain local
    // variable.
    return std::move(*body);
}

// Relies on the check having run: body["model"] on a const object must not meet a missing key. The
// first accepted request gets the id "msg_fake1", and array() makes the one text block an element
// of a list.
Reply message_answer(const nlohmann::json& body, const std::string& text, size_t ordinal) {
    return json_reply(200, {{"id", "msg_fake" + std::to_string(ordinal)},
                            {"type", "message"},
                            {"role", "assistant"},
                            {"content", OrderedJson::array({{{"type", "text"}, {"text", text}}})},
                            {"model", body["model"]},
                            {"stop_reason", "end_turn"}});
}

// --- Ollama -------------------------------------------------------------------------------------

Refusal ollama_error(std::string message) { return Refusal(json_reply(400, {{"error", std::move(message)}})); }

std::expected<nlohmann::json, Reply> check_generate_request(const Request& request) {
    if (!has_json_content_type(request)) return ollama_error("content-type must be application/json");
    auto body = parse_object(request.body);
    if (!body) return ollama_error("invalid JSON body");
    if (!field_is(*body, "model", is_string)) return ollama_error("model is required");
    if (!field_is(*body, "prompt", is_string)) return ollama_error("prompt is required");
    // A request that leaves `stream` out is refused just like one that sets it to true.
    if (!field_is(*body, "stream", [](const nlohmann::json& v) { return v == false; }))
        return ollama_error("stream must be false");
    return std::move(*body);
}

// The ordinal goes unused and is there to fit the Answer signature; with a fixed created_at, the
// reply depends on model and text alone.
Reply generate_answer(const nlohmann::json& body, const std::string& text, size_t) {
    return json_reply(200, {{"model", body["model"]},
                            {"created_at", "2026-01-01T00:00:00Z"},
                            {"response", text},
                            {"done", true}});
}

}  // namespace

ScriptedJsonService::ScriptedJsonService(std::string path, Check check, Answer answer, std::string default_text)
    : check_(std::move(check)), answer_(std::move(answer)), default_text_(std::move(default_text)) {
    // The handler keeps `this`, so the object must stay at its address; the deleted copy
    // operations see to that. It is added in the constructor's body, when the members that serve()
    // uses exist.
    server_.route("POST", std::move(path), [this](const Request& request) { return serve(request); });
}

void ScriptedJsonService::reply(Reply raw) {
    std::lock_guard lock(mutex_);
    // The variant's alternative records the kind of outcome: a Reply here, a string in
    // script_text(). serve() tells them apart by it.
    outcomes_.emplace_back(std::move(raw));
}

void ScriptedJsonService::script_text(std::string text) {
    std::lock_guard lock(mutex_);
    outcomes_.emplace_back(std::move(text));
}

void ScriptedJsonService::set_default(std::string text) {
    std::lock_guard lock(mutex_);
    default_text_ = std::move(text);
}

std::vector<nlohmann::json> ScriptedJsonService::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

ScriptedJsonService::Reply ScriptedJsonService::serve(const Request& request) {
    // A refused request returns before the queue is touched. With "A" scripted, a request with a
    // bad key gets its 401 and the next valid one still gets "A".
    auto body = check_(request);
    if (!body) return std::move(body).error();
    std::variant<std::string, Reply> outcome;
    size_t ordinal = 0;
    {
        // Logging the body and taking the outcome share one lock, so with concurrent requests the
        // nth logged body goes with the nth outcome.
        std::lock_guard lock(mutex_);
        bodies_.push_back(*body);
        ordinal = bodies_.size();
        if (outcomes_.empty()) {
            outcome = default_text_;
        } else {
            outcome = std::move(outcomes_.front());
            outcomes_.pop_front();
        }
    }
    // A raw reply skips answer_, yet its request was logged and counted: a text scripted after it
    // is answered with ordinal 2.
    if (auto* raw = std::get_if<Reply>(&outcome)) return std::move(*raw);
    return answer_(*body, std::get<std::string>(outcome), ordinal);
}

FakeMessagesApi::FakeMessagesApi(std::string api_key)
    : ScriptedJsonService(
          "/v1/messages",
          [key = std::move(api_key)](const Request& request) { return check_message_request(key, request); },
          message_answer, "{}") {}

FakeOllama::FakeOllama() : ScriptedJsonService("/api/generate", check_generate_request, generate_answer, "") {}

}  // namespace brimel::test
