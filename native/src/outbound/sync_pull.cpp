#include "outbound/sync_pull.hpp"

#include <chrono>
#include <string>

#include "store/clip_store.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/url.hpp"
#include "util/uuid.hpp"

namespace brimel::outbound {

namespace {

constexpr std::chrono::milliseconds kPullTimeout{15'000};

Result<SortedJson> fetch_rows(const SyncConfig& config, std::stop_token stop) {
    HttpRequest request;
    request.url = config.supabase_url + kSyncTablePath + "?device_id=neq." + percent_encode(config.device_id) +
                  "&order=created_at.desc&limit=" + std::to_string(kSyncPullBatch);
    request.headers = sync_auth_headers(config.anon_key);
    request.headers.push_back({"Accept", "application/json"});
    request.timeout = kPullTimeout;
    request.carries_secret = true;
    request.stop = std::move(stop);
    // Whatever the status: an error from the service is an object, and fails as one.
    const auto reply = TRY(send_http_request(request));
    auto rows = SortedJson::parse(reply.body, nullptr, false);
    if (!rows.is_array()) return fail(kSyncBodyNotArrayText);
    return rows;
}

// Seen while the clip it was stored as (or the clip of ours it was pushed from) is still here:
// a clip deleted here comes back with the next pull, as after a wipe. A failed query counts as
// not seen.
bool already_stored(sqlite3* db, const std::string& remote_id) {
    return store::query_single_value<bool>(db,
                                           "SELECT COUNT(*) > 0 FROM sync_log WHERE (remote_id = ?1 OR clip_id = ?2) "
                                           "AND clip_id IN (SELECT id FROM clips)",
                                           {remote_id, remote_id})
        .value_or(false);
}

enum class RowOutcome { stored, passed_over, unreadable };

// A row that changed nothing (a failed or ignored insert) is neither logged nor counted, so the
// next pull tries it again.
RowOutcome store_row(sqlite3* db, const CryptoKey& key, const SortedJson& element) {
    const ElementFields row(element);
    const std::string remote_id = row.text("id").value_or("");
    if (already_stored(db, remote_id)) return RowOutcome::passed_over;
    const auto sealed = row.text("encrypted_content");
    if (!sealed || sealed->empty()) return RowOutcome::unreadable;
    auto content = decrypt_base64(key, *sealed);
    if (!content) return RowOutcome::unreadable;

    store::ClipRow clip;
    clip.id = new_uuid_v4();
    clip.content = std::move(*content);
    clip.content_type = row.text("content_type").value_or("text");
    clip.source_app = "sync";
    clip.tags = row.text("tags").value_or("[]");
    clip.created_at = row.integer("created_at").value_or(now_ms());
    auto writer = store::ClipWriter::prepare(db, store::OnConflict::ignore);
    if (!writer || !writer->insert(clip).value_or(false)) return RowOutcome::passed_over;
    const std::string& local_id = clip.id;

    // The log rows of earlier copies of this row that were deleted here go: one row per copy kept.
    (void)store::execute(db, "DELETE FROM sync_log WHERE remote_id = ?1 AND clip_id NOT IN (SELECT id FROM clips)",
                         {remote_id});
    (void)store::execute(db, "INSERT OR IGNORE INTO sync_log (clip_id, synced_at, remote_id) VALUES (?1, ?2, ?3)",
                         {local_id, now_ms(), remote_id});
    return RowOutcome::stored;
}

}  // namespace

OrderedJson to_json(const SyncPullReport& report) {
    OrderedJson j = OrderedJson::object();
    j["stored"] = report.stored;
    j["unreadable"] = report.unreadable;
    return j;
}

Result<SyncPullReport> sync_pull(AppHandle& app, const SyncConfig& config) {
    if (config.supabase_url.empty() || config.anon_key.empty() || config.key_text.empty())
        return fail("Supabase sync not configured");
    const CryptoKey key = TRY(decode_sync_key(config.key_text));
    const SortedJson rows = TRY(fetch_rows(config, app.runtime().stop_token()));
    auto db = TRY(app.db().lock());
    SyncPullReport report;
    for (const auto& element : rows) {
        switch (store_row(db->get(), key, element)) {
            case RowOutcome::stored: ++report.stored; break;
            case RowOutcome::unreadable: ++report.unreadable; break;
            case RowOutcome::passed_over: break;
        }
    }
    return report;
}

}  // namespace brimel::outbound
