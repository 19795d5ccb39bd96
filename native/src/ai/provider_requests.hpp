// The two forms every AI request takes: the Messages request to Claude and the generate request to
// an Ollama server. Each call is one exchange on a new client: nothing is retried or cached, and
// no lock is held while it runs.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::ai {

inline constexpr const char* kClaudeModel = "claude-haiku-4-5-20251001";
inline constexpr const char* kOllamaModel = "llama3.2";
inline constexpr const char* kAnthropicVersion = "2023-06-01";
inline constexpr const char* kDefaultOllamaUrl = "http://127.0.0.1:11434";
// No reply of these services comes near it; an endless one ends the request instead of the task.
inline constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;

// Each with one "{}" (the status text has two: the status, then the body).
struct FailureTexts {
    std::string_view transport;
    std::string_view parse;
    std::string_view status = {};  // set only on requests that require a 2xx status
};

struct MessagesRequest {
    std::string model = kClaudeModel;
    int max_tokens = 0;
    std::optional<std::string> system;
    SortedJson content;  // the user message: a text, or a list of blocks
    std::chrono::milliseconds timeout{0};
    FailureTexts texts;
};

struct GenerateRequest {
    std::string prompt;
    int num_predict = 0;
    double temperature = 0;
    std::chrono::milliseconds timeout{0};
    FailureTexts texts;
};

// The reply text, none when the reply has none, or the request's failure text.
using ReplyText = Result<std::optional<std::string>>;

ReplyText send_messages(const MessagesRequest& request, const std::string& api_key, std::stop_token stop = {});
ReplyText send_generate(const GenerateRequest& request, std::string_view ollama_url, std::stop_token stop = {});

// The bodies as sent: compact, members in ascending key order.
std::string messages_body(const MessagesRequest& request);
std::string generate_body(const GenerateRequest& request);

// The public HTTPS address of the Messages API; in test mode BRIMEL_CLAUDE_API_BASE may replace
// its scheme and host (the tests' local server).
std::string messages_url();
// `ollama_url` without its trailing "/" characters, then "/api/generate".
std::string generate_url(std::string_view ollama_url);

}  // namespace brimel::ai
