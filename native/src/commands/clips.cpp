#include "commands/clips.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "commands/encoding.hpp"
#include "commands/locked_statement.hpp"
#include "store/clip_deletion.hpp"
#include "store/clip_store.hpp"
#include "store/history_limit.hpp"
#include "store/records.hpp"
#include "store/search.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/secret_memory.hpp"
#include "util/text.hpp"

namespace brimel::commands {

namespace {

// A listing that reads a secret clip copies its text through SQLite's, the encoder's and the
// answer's buffers, so it runs in a secret scope; but the scope wipes every block the listing
// frees, which the page's listings after each copy would pay for, and secrets are few and soon
// expire: it is taken only while the history holds one. The question and the listing read one
// snapshot, so that no secret stored in between goes unseen. A deleted secret's words are merged
// out of the index before its deletion lets go of the lock.
Result<std::string> with_secret_clips_scoped(sqlite3* db, const std::function<Result<std::string>()>& list) {
    std::optional<store::Transaction> snapshot;
    if (sqlite3_get_autocommit(db)) snapshot.emplace(TRY(store::Transaction::begin(db)));
    const bool secrets = TRY(store::holds_secret_clips(db));
    Result<std::string> answer = fail("");
    if (secrets)
        run_in_secret_scope([&] { answer = list(); });
    else
        answer = list();
    if (!snapshot) return answer;
    if (auto ended = snapshot->commit(); !ended) {
        if (secrets && answer) wipe_text(*answer);
        return fail(ended.error());
    }
    return answer;
}

}  // namespace

Result<std::string> get_clips(AppHandle& app, const CommandArgs& args) {
    const auto project_id = args.opt_text("projectId");
    // A negative limit passes on: SQLite reads it as no limit at all.
    int32_t limit = args.opt_int32("limit").value_or(kDefaultClipListLimit);
    if (limit > kMaxClipListLimit) limit = kMaxClipListLimit;
    auto db = TRY(app.db().lock());
    return with_secret_clips_scoped(db->get(), [&]() -> Result<std::string> {
        return encode_clip_list(TRY(store::list_clips(db->get(), limit, project_id)));
    });
}

Result<std::string> search_clips(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    return with_secret_clips_scoped(db->get(), [&]() -> Result<std::string> {
        return encode_clip_list(TRY(store::search_clips(db->get(), args.text("query"), args.opt_text("projectId"))));
    });
}

Result<std::string> update_clip(AppHandle& app, const CommandArgs& args) {
    const std::string content(trim_white_space(args.text("content")));
    if (content.empty()) return fail(kEmptyContentText);
    return run_locked(app, kPoisonedLockText,
                      [&](sqlite3* db) { return store::set_clip_content(db, args.text("clipId"), content); });
}

Result<std::string> update_clip_tags(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, kPoisonedLockText, [&](sqlite3* db) {
        return store::set_clip_tags(db, args.text("clipId"), args.text_list("tags"));
    });
}

Result<std::string> star_clip(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, kPoisonedLockText, [&](sqlite3* db) {
        return store::set_clip_starred(db, args.text("clipId"), args.boolean("starred"));
    });
}

Result<std::string> assign_clip_to_project(AppHandle& app, const CommandArgs& args) {
    // The page sends an empty id to take the clip out of its project: stored as NULL, as for a new clip.
    const std::string& project_id = args.text("projectId");
    return run_locked(app, kPoisonedLockText, [&](sqlite3* db) -> Status {
        TRY(store::set_clip_project(db, args.text("clipId"),
                                    project_id.empty() ? std::nullopt : std::optional<std::string>(project_id)));
        return {};
    });
}

Result<std::string> mark_clip_as_safe(AppHandle& app, const CommandArgs& args) {
    return run_locked(app, kPoisonedLockText,
                      [&](sqlite3* db) { return store::mark_clip_safe(db, args.text("clipId")); });
}

Result<std::string> set_clip_ttl(AppHandle& app, const CommandArgs& args) {
    const int64_t expires_at = add_minutes_saturating(now_ms(), args.integer("minutes"));
    return run_locked(app, kPoisonedLockText,
                      [&](sqlite3* db) { return store::set_clip_expiry(db, args.text("clipId"), expires_at); });
}

Result<std::string> delete_clip(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    TRY(store::delete_clip(db->get(), args.text("clipId")));
    return encode_null();
}

Result<std::string> wipe_all_clips(AppHandle& app, const CommandArgs&) {
    const int64_t deleted = TRY(store::wipe_clips(app.db()));
    // The sync record only lists clips already exchanged; a leftover row there harms nothing.
    auto db = app.db().lock();
    if (db) (void)store::execute((*db)->get(), "DELETE FROM sync_log");
    return encode_count(static_cast<uint64_t>(deleted));
}

Result<std::string> auto_cleanup_history(AppHandle& app, const CommandArgs&) {
    int64_t limit = store::kDefaultHistoryLimit;
    {
        auto db = TRY(app.db().lock());
        limit = store::read_history_limit(db->get());
    }
    // Whatever the limit, even one near the bottom of the int64 range: at most that many stay.
    const int64_t deleted = TRY(store::trim_history(app.db(), limit, std::nullopt));
    return encode_count(static_cast<uint64_t>(deleted));
}

}  // namespace brimel::commands
