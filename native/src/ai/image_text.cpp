/*
 * Sends a PNG to Claude and, when text comes back, replaces the clip's content and type with it
 * and emits "clip-updated". The task function only obtains the key and keeps the arguments alive;
 * the work happens in ocr_image_clip_with_key, which takes the database lock through
 * update_clip_then_emit after the request has ended.
 */
#include "ai/image_text.hpp"

#include "ai/provider_requests.hpp"
#include "ai/task_context.hpp"
#include "clipboard/content_type.hpp"
#include "handle/app_handle.hpp"
#include "store/clip_store.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::ai {

using namespace std::chrono_literals;

namespace {

constexpr const char* kExtractionPrompt =
    "Extract ALL text visible in this image. Return only the extracted text, no explanation, no formatting. If no "
    "text is visible, return an empty string.";

// Builds the content list of the user message: the image block first, then the instruction about
// it. The media type is fixed, so callers must pass PNG data.
SortedJson image_blocks(const std::string& png_base64) {
    SortedJson source = SortedJson::object();
    source["data"] = png_base64;
    source["media_type"] = "image/png";
    source["type"] = "base64";
    SortedJson image = SortedJson::object();
    image["source"] = std::move(source);
    image["type"] = "image";
    SortedJson text = SortedJson::object();
    text["text"] = kExtractionPrompt;
    text["type"] = "text";
    return SortedJson::array({std::move(image), std::move(text)});
}

}  // namespace

Result<std::string> extract_image_text(const std::string& png_base64, const std::string& api_key,
                                       std::stop_token stop) {
    const MessagesRequest request{
        .max_tokens = 1000,
        .content = image_blocks(png_base64),
        .timeout = 20s,
        .texts = {"Claude Vision request failed: {}", "Claude Vision response parse error: {}",
                  "Claude Vision error {}: {}"},
    };
    auto reply = TRY(send_messages(request, api_key, std::move(stop)));
    // A reply without text becomes an empty string rather than a failure.
    return std::string(trim_white_space(reply.value_or("")));
}

void ocr_image_clip_with_key(AppHandle& app, const std::string& png_base64, const std::string& clip_id,
                             const std::optional<std::string>& key) {
    if (!key) return;
    auto text = extract_image_text(png_base64, *key, app.runtime().stop_token());
    // Stopping on empty text keeps a picture without words from having its content overwritten by
    // nothing.
    if (!text || text->empty()) return;
    // The type comes from the trimmed text, the same string that goes into the row and the event.
    const std::string type = clipboard::content_type_text(clipboard::detect_content_type(*text));
    SortedJson payload = SortedJson::object();
    payload["content"] = *text;
    payload["content_type"] = type;
    payload["id"] = clip_id;
    // Tags, secrecy and expiry keep what the watcher stored, whatever the new type.
    update_clip_then_emit(
        app, [&](sqlite3* db) { return store::set_clip_content_and_type(db, clip_id, *text, type); }, "clip-updated",
        payload);
}

void ocr_image_clip_task(AppHandle& app, std::string png_base64, std::string clip_id) {
    // The closure owns both strings because it may run after this function has returned. The app
    // is captured by reference and must outlive the task.
    with_claude_key(app, [&app, png_base64 = std::move(png_base64), clip_id = std::move(clip_id)](
                             std::optional<std::string> key) { ocr_image_clip_with_key(app, png_base64, clip_id, key); });
}

}  // namespace brimel::ai
