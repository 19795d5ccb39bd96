/*
 * Seals a batch of unlogged, non-secret clips and posts them to the table as rows, one by one.
 * sync_push checks the configuration and decodes the key before it reads the database, then builds
 * a JSON body for each clip, sends it and calls log_pushed once the table holds the row.
 * select_unsent_clips filters on that same sync_log, so the log carries progress from one push to
 * the next.
 */
#include "outbound/sync_push.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "store/sqlite.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::outbound {

namespace {

constexpr std::chrono::milliseconds kPushTimeout{10'000};
constexpr long kConflict = 409;

struct UnsentClip {
    std::string id;
    std::string content;
    std::string content_type;
    std::string tags;
    int64_t created_at = 0;
};

// The lock lasts only as long as this query: the rows are copied out, so the slow requests in
// sync_push run with the database free.
Result<std::vector<UnsentClip>> select_unsent_clips(AppHandle& app) {
    auto db = TRY(app.db().lock());
    return store::query_list<UnsentClip>(
        db->get(),
        "SELECT id, content, content_type, tags, created_at FROM clips WHERE is_secret = 0 "
        "AND id NOT IN (SELECT clip_id FROM sync_log) ORDER BY created_at DESC LIMIT ?1",
        {int64_t{kSyncPushBatch}}, [](const store::Statement& row) -> Result<UnsentClip> {
            return UnsentClip{TRY(row.text(0)), TRY(row.text(1)), TRY(row.text(2)), TRY(row.text(3)), TRY(row.int64(4))};
        });
}

std::string clip_row_body(const UnsentClip& clip, const std::string& device_id, const std::string& sealed) {
    SortedJson row = SortedJson::object();
    // The clip's own id, so a repeated post names the same row and the table can answer 409.
    row["id"] = clip.id;
    row["device_id"] = device_id;
    row["encrypted_content"] = sealed;
    row["content_type"] = clip.content_type;
    row["tags"] = clip.tags;  // the stored JSON text itself, not an array
    row["created_at"] = clip.created_at;
    return to_json_text(row);
}

// Whether the table now holds the row: stored, or already there from an earlier push.
Result<bool> post_clip_row(const SyncConfig& config, std::string body, std::stop_token stop) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = config.supabase_url + kSyncTablePath;
    request.headers = sync_auth_headers(config.anon_key);
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Prefer", "return=minimal"});
    request.body = std::move(body);
    request.timeout = kPushTimeout;
    request.carries_secret = true;
    request.stop = std::move(stop);
    const auto reply = TRY(send_http_request(request));
    // A request that fails outright leaves through TRY as an error, while a refusal such as 401 or
    // 500 gives false; sync_push passes over both alike.
    return (reply.status >= 200 && reply.status <= 299) || reply.status == kConflict;
}

// A failed write only means the clip is offered again, and the table answers that with 409.
void log_pushed(AppHandle& app, const std::string& clip_id) {
    auto db = app.db().lock();
    if (!db) return;
    (void)store::execute((*db)->get(), "INSERT OR IGNORE INTO sync_log (clip_id, synced_at) VALUES (?1, ?2)",
                         {clip_id, now_ms()});
}

}  // namespace

Result<int64_t> sync_push(AppHandle& app, const SyncConfig& config) {
    if (config.supabase_url.empty() || config.anon_key.empty()) return fail("Supabase not configured");
    if (config.key_text.empty()) return fail("Sync encryption key not set. Generate one in Settings > Sync.");
    const CryptoKey key = TRY(decode_sync_key(config.key_text));
    const auto clips = TRY(select_unsent_clips(app));
    int64_t accepted = 0;
    for (const auto& clip : clips) {
        auto sealed = encrypt_bytes(key, clip.content);
        // Unlike a failed request, a failed seal ends the whole push; clips accepted before it
        // have already been through log_pushed.
        if (!sealed) return fail("Encrypt failed: " + sealed.error());
        auto stored = post_clip_row(config, clip_row_body(clip, config.device_id, base64_encode(*sealed)),
                                    app.runtime().stop_token());
        // Logging waits for acceptance, since a clip logged first would be left out of later
        // pushes even if its request failed.
        if (!stored || !*stored) continue;
        log_pushed(app, clip.id);
        ++accepted;
    }
    return accepted;
}

}  // namespace brimel::outbound
