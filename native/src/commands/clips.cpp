#include "commands/clips.hpp"

#include <cstdint>
#include <limits>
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
#include "util/text.hpp"

namespace brimel::commands {

Result<std::string> get_clips(AppHandle& app, const CommandArgs& args) {
    const auto project_id = args.opt_text("projectId");
    // A negative limit passes on: SQLite reads it as no limit at all.
    int32_t limit = args.opt_int32("limit").value_or(kDefaultClipListLimit);
    if (limit > kMaxClipListLimit) limit = kMaxClipListLimit;
    auto db = TRY(app.db().lock());
    return encode_clip_list(TRY(store::list_clips(db->get(), limit, project_id)));
}

Result<std::string> search_clips(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    auto clips = TRY(store::search_clips(db->get(), args.text("query"), args.opt_text("projectId")));
    return encode_clip_list(clips);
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
