/*
 * Classifies or summarizes a new text clip and writes the outcome to its row. The task functions
 * fetch the key and hold the strings; the functions ending in _with_key then make the requests one
 * after the other and pass a successful result to update_clip_then_emit. The requests run before
 * the database lock for the update is taken, and both share the runtime's stop token.
 */
#include "ai/new_clip_tasks.hpp"

#include "ai/classify.hpp"
#include "ai/provider_requests.hpp"
#include "ai/task_context.hpp"
#include "handle/app_handle.hpp"
#include "store/clip_store.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::ai {

using namespace std::chrono_literals;

namespace {

// Stores the outcome only if it adds something: a different type, at least one tag, or both.
void store_classification(AppHandle& app, const Classification& c, const std::string& content_type,
                          const std::string& clip_id) {
    const bool type_changed = c.content_type != content_type;
    // With the same type and no tags, neither the row nor the page is touched.
    if (!type_changed && c.tags.empty()) return;
    SortedJson payload = SortedJson::object();
    payload["content_type"] = c.content_type;
    payload["id"] = clip_id;
    payload["tags"] = c.tags;
    // The store gets a type only when it differs, while the event carries the type in either case.
    // For a "text" clip classified as "text" with one tag, new_type is empty and the payload still
    // says "text".
    const auto new_type = type_changed ? std::optional<std::string>(c.content_type) : std::nullopt;
    update_clip_then_emit(
        app, [&](sqlite3* db) { return store::set_clip_classification(db, clip_id, new_type, c.tags); }, "clip-updated",
        payload);
}

}  // namespace

Result<std::string> summarize_with_ollama(std::string_view content, std::string_view ollama_url,
                                          std::stop_token stop) {
    const GenerateRequest request{
        .prompt = "Summarize the following text in 1-2 concise sentences. Return ONLY the summary, no preamble:\n\n" +
                  std::string(utf8_prefix(content, kSummaryInputBytes)),
        .num_predict = 150,
        .temperature = 0.3,
        .timeout = 15s,
        .texts = {"Ollama summarize failed: {}", "Ollama summarize parse error: {}"},
    };
    auto reply = TRY(send_generate(request, ollama_url, std::move(stop)));
    std::string summary(trim_white_space(reply.value_or("")));
    // Treating a blank summary as a failure is what lets summarize_clip_with_key go on to Claude.
    if (summary.empty()) return fail("empty summary");
    return summary;
}

Result<std::string> summarize_with_claude(std::string_view content, const std::string& api_key,
                                          std::stop_token stop) {
    // The instruction travels in the system field, so the user message is the clip's text alone,
    // as a plain JSON string instead of a list of blocks.
    const MessagesRequest request{
        .max_tokens = 150,
        .system = "You are a summarizer. Return ONLY a 1-2 sentence summary of the input. No preamble.",
        .content = std::string(utf8_prefix(content, kSummaryInputBytes)),
        .timeout = 15s,
        .texts = {"Claude summarize failed: {}", "Claude summarize parse error: {}"},
    };
    auto reply = TRY(send_messages(request, api_key, std::move(stop)));
    return std::string(trim_white_space(reply.value_or("")));
}

void classify_clip_with_key(AppHandle& app, const std::string& content, const std::string& content_type,
                            const std::string& clip_id, const std::optional<std::string>& key) {
    const auto stop = app.runtime().stop_token();
    // Any failure counts here, including a reply that parse_classification rejects, not just an
    // unreachable server.
    auto result = classify_with_ollama(content, read_ollama_url(app), stop);
    // Without a key the result keeps the Ollama failure, and the line below then does nothing.
    if (!result && key) result = classify_with_claude(content, *key, stop);
    if (result) store_classification(app, *result, content_type, clip_id);
}

void summarize_clip_with_key(AppHandle& app, const std::string& content, const std::string& clip_id,
                             const std::optional<std::string>& key) {
    const auto stop = app.runtime().stop_token();
    auto summary = summarize_with_ollama(content, read_ollama_url(app), stop);
    // The second request begins only after the first has failed, so in the worst case the task
    // waits for both timeouts, 15 seconds each.
    if (!summary && key) summary = summarize_with_claude(content, *key, stop);
    if (!summary) return;
    SortedJson payload = SortedJson::object();
    payload["id"] = clip_id;
    payload["summary"] = *summary;
    // Capturing by reference is enough because update_clip_then_emit runs the update before it
    // returns.
    update_clip_then_emit(
        app, [&](sqlite3* db) { return store::set_clip_summary(db, clip_id, *summary); }, "clip-summarized", payload);
}

void classify_clip_task(AppHandle& app, std::string content, std::string content_type, std::string clip_id) {
    // The strings are moved into the closure since it may run after this call has returned; `app`
    // is only referenced and has to outlive it.
    with_claude_key(app, [&app, content = std::move(content), content_type = std::move(content_type),
                          clip_id = std::move(clip_id)](std::optional<std::string> key) {
        classify_clip_with_key(app, content, content_type, clip_id, key);
    });
}

void summarize_clip_task(AppHandle& app, std::string content, std::string clip_id) {
    with_claude_key(app, [&app, content = std::move(content), clip_id = std::move(clip_id)](std::optional<std::string> key) {
        summarize_clip_with_key(app, content, clip_id, key);
    });
}

}  // namespace brimel::ai
