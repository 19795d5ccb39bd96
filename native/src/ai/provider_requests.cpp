/*
 * Builds the JSON bodies and addresses for both providers, posts them and picks the reply text out
 * of the answer. send_messages and send_generate share post_json for the exchange and parse_reply
 * for decoding, and differ in headers and in where the text sits. Failures are worded with the
 * request's own texts, while a well-formed reply without text is a success holding no value, so
 * each caller decides what that means.
 */
#include "ai/provider_requests.hpp"


#include "outbound/http_client.hpp"
#include "outbound/http_status.hpp"
#include "runtime/run_mode.hpp"
#include "util/placeholders.hpp"

namespace brimel::ai {

namespace {

// Holds no path and no final slash, because messages_url appends "/v1/messages" directly.
constexpr const char* kMessagesApiBase = "https://api.anthropic.com";

// Sends one POST and maps its failures to the caller's wording. The content type is added here, so
// callers list only their own headers.
Result<outbound::HttpResponse> post_json(std::string url, std::string body, std::vector<outbound::HttpHeader> headers,
                                         std::chrono::milliseconds timeout, bool carries_secret,
                                         const FailureTexts& texts, std::stop_token stop) {
    outbound::HttpRequest request;
    request.method = outbound::HttpMethod::Post;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.push_back({"content-type", "application/json"});
    request.body = std::move(body);
    request.timeout = timeout;
    // True for the Claude request, whose headers hold the API key, and false for Ollama, which
    // gets no key.
    request.carries_secret = carries_secret;
    request.max_body_bytes = kMaxReplyBytes;
    request.stop = std::move(stop);
    auto response = outbound::send_http_request(request);
    if (!response) return fail(fill_placeholders(texts.transport, {response.error()}));
    // An empty status text turns this check off, and the body of an error reply then goes on to be
    // parsed like any other. When it is on, 200 to 299 pass, and 300 already fails.
    if (!texts.status.empty() && (response->status < 200 || response->status > 299))
        return fail(fill_placeholders(texts.status, {outbound::status_with_reason(response->status), response->body}));
    return response;
}

// Invalid JSON makes the parser throw; catching it here turns that into an ordinary failure that
// TRY can pass on.
Result<SortedJson> parse_reply(const std::string& body, const FailureTexts& texts) {
    try {
        return SortedJson::parse(body);
    } catch (const SortedJson::exception& e) {
        return fail(fill_placeholders(texts.parse, {e.what()}));
    }
}

}  // namespace

std::string messages_url() {
    return service_base(kMessagesApiBase, "BRIMEL_CLAUDE_API_BASE") + "/v1/messages";
}

std::string generate_url(std::string_view ollama_url) {
    while (!ollama_url.empty() && ollama_url.back() == '/') ollama_url.remove_suffix(1);
    // Both "host" and "host//" give "host/api/generate". An empty address gives only the path.
    return std::string(ollama_url) + "/api/generate";
}

std::string messages_body(const MessagesRequest& request) {
    SortedJson message = SortedJson::object();
    // The content is already JSON, so a plain text and a list of blocks go in the same way.
    message["content"] = request.content;
    message["role"] = "user";
    SortedJson body = SortedJson::object();
    body["max_tokens"] = request.max_tokens;
    body["messages"] = SortedJson::array({message});
    body["model"] = request.model;
    // The member is left out when unset, not sent as null; the image request relies on this.
    if (request.system) body["system"] = *request.system;
    return to_json_text(body);
}

std::string generate_body(const GenerateRequest& request) {
    // The options keep their own order, which is also the ascending one.
    SortedJson options = SortedJson::object();
    options["num_predict"] = request.num_predict;
    options["temperature"] = request.temperature;
    SortedJson body = SortedJson::object();
    body["model"] = kOllamaModel;
    body["options"] = options;
    body["prompt"] = request.prompt;
    // Asks for the whole answer as one JSON object. A streamed answer is a series of objects,
    // which parse_reply would reject.
    body["stream"] = false;
    return to_json_text(body);
}

// Reads only the first content block; later blocks are ignored. Each shape check that fails
// returns an empty optional instead of a failure.
ReplyText send_messages(const MessagesRequest& request, const std::string& api_key, std::stop_token stop) {
    auto response = TRY(post_json(messages_url(), messages_body(request),
                                  {{"x-api-key", api_key}, {"anthropic-version", kAnthropicVersion}}, request.timeout,
                                  /*carries_secret=*/true, request.texts, std::move(stop)));
    const SortedJson reply = TRY(parse_reply(response.body, request.texts));
    if (!reply.is_object()) return std::optional<std::string>();
    auto content = reply.find("content");
    // front() must not be called on an empty array, so emptiness is ruled out first.
    if (content == reply.end() || !content->is_array() || content->empty()) return std::optional<std::string>();
    const SortedJson& first = content->front();
    if (!first.is_object()) return std::optional<std::string>();
    auto text = first.find("text");
    // get<std::string>() throws on any other JSON type, and that would happen outside the catch in
    // parse_reply.
    if (text == first.end() || !text->is_string()) return std::optional<std::string>();
    return std::optional<std::string>(text->get<std::string>());
}

ReplyText send_generate(const GenerateRequest& request, std::string_view ollama_url, std::stop_token stop) {
    auto response = TRY(post_json(generate_url(ollama_url), generate_body(request), {}, request.timeout,
                                  /*carries_secret=*/false, request.texts, std::move(stop)));
    const SortedJson reply = TRY(parse_reply(response.body, request.texts));
    if (!reply.is_object()) return std::optional<std::string>();
    auto text = reply.find("response");
    // An empty string still counts as text and is returned as a value; only a missing or
    // non-string member gives none.
    if (text == reply.end() || !text->is_string()) return std::optional<std::string>();
    return std::optional<std::string>(text->get<std::string>());
}

}  // namespace brimel::ai
