/*
 * Turns a clip's text into a Classification with one model request per call. Both functions take
 * the same path: shorten the content, send it with the shared instructions, fail when the reply
 * carries no text, and give that text to parse_classification. A failed request leaves early
 * through TRY, so trying the other provider is left to the caller.
 */
#include "ai/classify.hpp"

#include "ai/provider_requests.hpp"
#include "util/text.hpp"

namespace brimel::ai {

using namespace std::chrono_literals;

const std::string_view kClassifierPrompt =
    "You are a clipboard content classifier.\n"
    "Given a text snippet, return ONLY valid JSON with this exact schema:\n"
    "{\"content_type\": \"text|url|code|email|json|credential\", \"tags\": [\"tag1\", \"tag2\"], "
    "\"suggested_project\": null}\n"
    "Rules:\n"
    "- content_type must be one of: text, url, code, email, json, credential\n"
    "- tags: 1-4 lowercase, descriptive tags (e.g. \"react\", \"api\", \"login\", \"config\")\n"
    "- suggested_project: string or null \u2014 suggest a project name if obvious\n"
    "- Return ONLY the JSON object, no markdown, no explanation.";

Result<Classification> classify_with_claude(std::string_view content, const std::string& api_key,
                                            std::stop_token stop) {
    // The third failure text makes post_json insist on a 2xx status. A 401, for example, is then
    // reported as a Claude API error with its body instead of as a missing text.
    const MessagesRequest request{
        .max_tokens = 200,
        .system = std::string(kClassifierPrompt),
        .content = "Classify this content:\n" + std::string(utf8_prefix(content, kClassifyInputBytes)),
        .timeout = 15s,
        .texts = {"Claude API request failed: {}", "Claude response parse error: {}", "Claude API error {}: {}"},
    };
    auto reply = TRY(send_messages(request, api_key, std::move(stop)));
    if (!reply) return fail("Missing text in Claude response");
    return parse_classification(*reply);
}

Result<Classification> classify_with_ollama(std::string_view content, std::string_view ollama_url,
                                            std::stop_token stop) {
    // Instructions and clip share one prompt because GenerateRequest has no system field. There is
    // no status text here, so an HTTP error whose body is JSON without "response" ends in the
    // missing field failure below.
    const GenerateRequest request{
        .prompt = std::string(kClassifierPrompt) + "\n\nContent to classify:\n" +
                  std::string(utf8_prefix(content, kClassifyInputBytes)),
        .num_predict = 200,
        .temperature = 0.1,
        .timeout = 10s,
        .texts = {"Ollama request failed: {}", "Ollama response parse error: {}"},
    };
    auto reply = TRY(send_generate(request, ollama_url, std::move(stop)));
    if (!reply) return fail("Missing 'response' field in Ollama output");
    return parse_classification(*reply);
}

}  // namespace brimel::ai
