#include "commands/clips.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "commands/encoding.hpp"
#include "store/clip_deletion.hpp"
#include "store/history_limit.hpp"
#include "commands/locked_statement.hpp"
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

    static const std::string kAll =
        std::string("SELECT ") + kClipColumns + "\n    FROM clips ORDER BY created_at DESC LIMIT ?1";
    static const std::string kOfProject = std::string("SELECT ") + kClipColumns +
                                          "\n    FROM clips WHERE project_id = ?1 ORDER BY created_at DESC LIMIT ?2";

    auto db = TRY(app.db().lock());
    auto clips = TRY(project_id ? query_list<Clip>(db->get(), kOfProject, {*project_id, int64_t{limit}}, clip_from_row)
                                : query_list<Clip>(db->get(), kAll, {int64_t{limit}}, clip_from_row));
    return encode_clip_list(clips);
}

Result<std::string> search_clips(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    auto clips = TRY(brimel::search_clips(db->get(), args.text("query"), args.opt_text("projectId")));
    return encode_clip_list(clips);
}

Result<std::string> update_clip(AppHandle& app, const CommandArgs& args) {
    const std::string_view content = trim_white_space(args.text("content"));
    if (content.empty()) return fail(kEmptyContentText);
    return execute_locked(app, "UPDATE clips SET content = ?1 WHERE id = ?2",
                          {std::string(content), args.text("clipId")});
}

Result<std::string> update_clip_tags(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "UPDATE clips SET tags = ?1 WHERE id = ?2",
                          {text_list_json(args.text_list("tags")), args.text("clipId")});
}

Result<std::string> star_clip(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "UPDATE clips SET is_starred = ?1 WHERE id = ?2",
                          {int64_t{args.boolean("starred") ? 1 : 0}, args.text("clipId")});
}

Result<std::string> assign_clip_to_project(AppHandle& app, const CommandArgs& args) {
    // The page sends an empty id to take the clip out of its project: stored as NULL, as for a new clip.
    const std::string project_id = args.text("projectId");
    return execute_locked(app, "UPDATE clips SET project_id = ?1 WHERE id = ?2",
                          {project_id.empty() ? SqlValue(nullptr) : SqlValue(project_id), args.text("clipId")});
}

Result<std::string> mark_clip_as_safe(AppHandle& app, const CommandArgs& args) {
    return execute_locked(app, "UPDATE clips SET is_secret = 0, expires_at = NULL WHERE id = ?1",
                          {args.text("clipId")});
}

Result<std::string> set_clip_ttl(AppHandle& app, const CommandArgs& args) {
    const int64_t expires_at = add_minutes_saturating(now_ms(), args.integer("minutes"));
    return execute_locked(app, "UPDATE clips SET expires_at = ?1 WHERE id = ?2", {expires_at, args.text("clipId")});
}

Result<std::string> delete_clip(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    TRY(delete_clips(db->get(), "id = ?1", {args.text("clipId")}));
    return encode_null();
}

Result<std::string> wipe_all_clips(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    const int64_t deleted = TRY(delete_clips(db->get(), "TRUE"));
    // The sync record only lists clips already exchanged; a leftover row there harms nothing.
    (void)execute(db->get(), "DELETE FROM sync_log");
    return encode_count(static_cast<uint64_t>(deleted));
}

Result<std::string> auto_cleanup_history(AppHandle& app, const CommandArgs&) {
    int64_t limit = kDefaultHistoryLimit;
    {
        auto db = TRY(app.db().lock());
        limit = read_history_limit(db->get());
    }

    auto db = TRY(app.db().lock());
    const int64_t count =
        query_single_value<int64_t>(db->get(), "SELECT COUNT(*) FROM clips WHERE is_starred = 0").value_or(0);
    // A limit near the bottom of the int64 range would overflow count - limit; every
    // non-starred clip goes then, as with any other negative limit.
    int64_t excess = 0;
    if (__builtin_sub_overflow(count, limit, &excess)) excess = std::numeric_limits<int64_t>::max();
    if (excess <= 0) return encode_count(0);

    const int64_t deleted = TRY(delete_clips(db->get(),
                                             "id IN (\n"
                                             "    SELECT id FROM clips WHERE is_starred = 0\n"
                                             "    ORDER BY created_at ASC LIMIT ?1\n"
                                             ")",
                                             {excess}));
    return encode_count(static_cast<uint64_t>(deleted));
}

}  // namespace brimel::commands
