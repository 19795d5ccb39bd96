#include <cstdio>
#include <string>

#include "bundle/element_fields.hpp"
#include "bundle/merge_kinds.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace brimel::bundle {

namespace {

constexpr const char* kNoIdReason = "clip sans id";
constexpr const char* kNoContentReason = "clip sans content";

constexpr const char* kLookupSql = "SELECT created_at FROM clips WHERE id = ?1";

// is_secret is written 0 for a new clip and never touched on an existing one: the secret mark
// belongs to this machine.
constexpr const char* kClipColumnsAndValues =
    "INTO clips (id, content, content_type, project_id, source_app, source_url, tags, is_starred, is_secret, "
    "expires_at, summary, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,0,?9,?10,?11)";

constexpr const char* kUpdateInPlace =
    " ON CONFLICT(id) DO UPDATE SET content=excluded.content, content_type=excluded.content_type, "
    "project_id=excluded.project_id, source_app=excluded.source_app, source_url=excluded.source_url, "
    "tags=excluded.tags, is_starred=excluded.is_starred, expires_at=excluded.expires_at, "
    "summary=excluded.summary, created_at=excluded.created_at";

constexpr const char* kUpdateOlderSql =
    "UPDATE clips SET content=?2, content_type=?3, project_id=?4, source_app=?5, source_url=?6, tags=?7, "
    "is_starred=?8, expires_at=?9, summary=?10, created_at=?11 WHERE id=?1";

// The statement that writes a clip under each strategy (`newer` has its own UPDATE for an older one).
std::string write_sql(MergeStrategy strategy) {
    if (strategy == MergeStrategy::Skip) return std::string("INSERT OR IGNORE ") + kClipColumnsAndValues;
    if (strategy == MergeStrategy::Replace) return std::string("INSERT ") + kClipColumnsAndValues + kUpdateInPlace;
    return std::string("INSERT ") + kClipColumnsAndValues;
}

struct IncomingClip {
    std::string id;
    int64_t created_at;
    std::vector<SqlValue> values;  // ?1 to ?11
};

// The clip with its defaults, or the reason it is skipped.
Result<IncomingClip> read_clip(const SortedJson& element) {
    const ElementFields fields(element);
    auto id = fields.text("id");
    if (!id) return fail(kNoIdReason);
    auto content = fields.text("content");
    if (!content || trim_white_space(*content).empty()) return fail(kNoContentReason);
    const int64_t created_at = fields.integer("created_at").value_or(now_ms());
    std::vector<SqlValue> values = {
        *id,
        std::move(*content),
        fields.text("content_type").value_or("text"),
        value_or_null(fields.text("project_id")),
        fields.text("source_app").value_or("import"),
        value_or_null(fields.text("source_url")),
        fields.text("tags").value_or("[]"),
        int64_t{fields.boolean("is_starred").value_or(false) ? 1 : 0},
        value_or_null(fields.integer("expires_at")),
        value_or_null(fields.text("summary")),
        created_at,
    };
    return IncomingClip{std::move(*id), created_at, std::move(values)};
}

enum class Outcome { Imported, Updated, Skipped };

class ClipWriter {
public:
    static Result<ClipWriter> prepare(sqlite3* db, MergeStrategy strategy) {
        return ClipWriter(strategy, TRY(Statement::prepare(db, kLookupSql)),
                          TRY(Statement::prepare(db, write_sql(strategy))),
                          TRY(Statement::prepare(db, kUpdateOlderSql)));
    }

    Result<Outcome> write(const IncomingClip& clip) {
        if (strategy_ == MergeStrategy::Skip) return write_unless_present(clip);
        if (strategy_ == MergeStrategy::Replace) return write_over(clip);
        return write_if_newer(clip);
    }

private:
    ClipWriter(MergeStrategy strategy, Statement lookup, Statement write, Statement update_older)
        : strategy_(strategy),
          lookup_(std::move(lookup)),
          write_(std::move(write)),
          update_older_(std::move(update_older)) {}

    Result<Outcome> write_unless_present(const IncomingClip& clip) {
        TRY(run_again(write_, clip.values));
        return write_.changes() > 0 ? Outcome::Imported : Outcome::Skipped;
    }

    Result<Outcome> write_over(const IncomingClip& clip) {
        const bool existed = stored_created_at(clip.id).has_value();
        TRY(run_again(write_, clip.values));
        if (write_.changes() == 0) return Outcome::Skipped;
        return existed ? Outcome::Updated : Outcome::Imported;
    }

    Result<Outcome> write_if_newer(const IncomingClip& clip) {
        const auto stored = stored_created_at(clip.id);
        if (!stored) {
            TRY(run_again(write_, clip.values));
            return Outcome::Imported;
        }
        if (*stored >= clip.created_at) return Outcome::Skipped;
        TRY(run_again(update_older_, clip.values));
        return Outcome::Updated;
    }

    // A clip exists when its row has an integer created_at; a failed lookup counts as none.
    std::optional<int64_t> stored_created_at(const std::string& id) {
        sqlite3_reset(lookup_.raw());
        if (!lookup_.bind_all({id})) return std::nullopt;
        const auto row = lookup_.step();
        std::optional<int64_t> created_at;
        if (row && *row) {
            if (const auto value = lookup_.int64(0)) created_at = *value;
        }
        sqlite3_reset(lookup_.raw());
        return created_at;
    }

    MergeStrategy strategy_;
    Statement lookup_;
    Statement write_;
    Statement update_older_;
};

Result<Outcome> merge_clip(ClipWriter& writer, const SortedJson& element) {
    const auto clip = TRY(read_clip(element));
    return writer.write(clip);
}

}  // namespace

Status merge_clips(sqlite3* db, const PayloadList& clips, MergeStrategy strategy, MergeCounts& counts) {
    auto writer = TRY(ClipWriter::prepare(db, strategy));
    for (const auto& element : clips) {
        const auto outcome = merge_clip(writer, element);
        if (!outcome) {
            std::fprintf(stderr, "[bundle] skip clip: %s\n", outcome.error().c_str());
            ++counts.clips_skipped;
            // A failed statement undoes only itself, except for the few errors with which SQLite
            // rolls the whole transaction back: going on would then commit the rest row by row.
            if (sqlite3_get_autocommit(db)) return fail(outcome.error());
            continue;
        }
        switch (*outcome) {
            case Outcome::Imported: ++counts.clips_imported; break;
            case Outcome::Updated: ++counts.clips_updated; break;
            case Outcome::Skipped: ++counts.clips_skipped; break;
        }
    }
    return {};
}

}  // namespace brimel::bundle
