/*
 * Runs two commands that need a stored key: each entry function copies its arguments into a
 * callback for with_secret_text, and the callback does the work with the key and replies through
 * answer_with. A search goes from the key test straight to the request. An append first reads the
 * clip under the database lock, then tests the key and sends. Both requests carry the runtime's
 * stop token.
 */
#include "commands/notion.hpp"

#include <optional>
#include <string>

#include "commands/encoding.hpp"
#include "outbound/notion.hpp"
#include "secrets/secret_text.hpp"
#include "store/clip_store.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

namespace {

constexpr const char* kNotionKeyName = "notion_api_key";
constexpr const char* kNoKeyText = "Notion API key not configured";

Result<std::string> search_pages(AppHandle& app, const std::string& query, const std::optional<std::string>& key) {
    if (!key) return fail(kNoKeyText);
    return encode_notion_page_list(TRY(outbound::search_notion_pages(*key, query, app.runtime().stop_token())));
}

// The lock is held for this one lookup only, never while the request is on its way.
Result<std::string> read_content_to_send(AppHandle& app, const std::string& clip_id) {
    auto db = TRY(app.db().lock());
    std::string content = TRY(store::read_clip_content(db->get(), clip_id));
    // Read under the same hold as the content, so no other holder of the lock can change the clip
    // between the two reads.
    if (TRY(store::clip_is_secret(db->get(), clip_id))) return fail(kSecretClipNotSentToNotionText);
    return content;
}

// The lookup comes before the key test, so a missing clip says so even without a key.
Result<std::string> append_clip(AppHandle& app, const std::string& clip_id, const std::string& page_id,
                                const std::optional<std::string>& key) {
    const std::string content = TRY(read_content_to_send(app, clip_id));
    if (!key) return fail(kNoKeyText);
    // `content` is a copy taken earlier: an edit made to the clip while the request runs is not in
    // what is sent.
    TRY(outbound::append_notion_block(*key, page_id, content, app.runtime().stop_token()));
    return encode_null();
}

}  // namespace

void notion_search_pages(AppHandle& app, CommandArgs args, CommandReply reply) {
    secrets::with_secret_text(app, kNotionKeyName,
                              [&app, query = args.text("query"), reply = std::move(reply)](std::optional<std::string> key) {
                                  // The work captures by reference, so it has to finish before
                                  // this callback returns. If it throws, the page receives "The
                                  // notion job failed: …".
                                  answer_with(reply, "notion", [&] { return search_pages(app, query, key); });
                              });
}

void notion_append_clip(AppHandle& app, CommandArgs args, CommandReply reply) {
    // `args` ends with this function, so both ids are captured as copies. `app` is captured by
    // reference and must outlive the callback.
    secrets::with_secret_text(app, kNotionKeyName,
                              [&app, clip_id = args.text("clipId"), page_id = args.text("pageId"),
                               reply = std::move(reply)](std::optional<std::string> key) {
                                  answer_with(reply, "notion", [&] { return append_clip(app, clip_id, page_id, key); });
                              });
}

}  // namespace brimel::commands
