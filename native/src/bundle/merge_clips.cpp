#include <cstdio>
#include <string>

#include "bundle/merge_kinds.hpp"
#include "store/clip_store.hpp"
#include "store/write_batches.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::bundle {

namespace {

constexpr const char* kNoIdReason = "clip sans id";
constexpr const char* kNoContentReason = "clip sans content";

// The clip with its defaults, or the reason it is skipped. is_secret stays 0 for a new clip and is
// never written on an existing one: the secret mark belongs to this machine.
Result<store::ClipRow> read_clip(const SortedJson& element) {
    const ElementFields fields(element);
    auto id = fields.text("id");
    if (!id) return fail(kNoIdReason);
    auto content = fields.text("content");
    if (!content || trim_white_space(*content).empty()) return fail(kNoContentReason);
    store::ClipRow row;
    row.id = std::move(*id);
    row.content = std::move(*content);
    row.content_type = fields.text("content_type").value_or("text");
    row.project_id = fields.text("project_id");
    row.source_app = fields.text("source_app").value_or("import");
    row.source_url = fields.text("source_url");
    row.tags = fields.text("tags").value_or("[]");
    row.is_starred = fields.boolean("is_starred").value_or(false);
    row.created_at = fields.integer("created_at").value_or(now_ms());
    row.expires_at = fields.integer("expires_at");
    row.summary = fields.text("summary");
    return row;
}

enum class Outcome { Imported, Updated, Skipped };

store::OnConflict on_conflict(MergeStrategy strategy) {
    if (strategy == MergeStrategy::Skip) return store::OnConflict::ignore;
    if (strategy == MergeStrategy::Replace) return store::OnConflict::update;
    return store::OnConflict::fail;  // `newer` looks first and overwrites an older clip itself
}

class ClipMerger {
public:
    static Result<ClipMerger> prepare(sqlite3* db, MergeStrategy strategy) {
        return ClipMerger(strategy, TRY(store::ClipWriter::prepare(db, on_conflict(strategy))));
    }

    Result<Outcome> write(const store::ClipRow& clip) {
        if (strategy_ == MergeStrategy::Skip) return TRY(writer_.insert(clip)) ? Outcome::Imported : Outcome::Skipped;
        if (strategy_ == MergeStrategy::Replace) return write_over(clip);
        return write_if_newer(clip);
    }

private:
    ClipMerger(MergeStrategy strategy, store::ClipWriter writer) : strategy_(strategy), writer_(std::move(writer)) {}

    Result<Outcome> write_over(const store::ClipRow& clip) {
        const bool existed = writer_.stored_created_at(clip.id).has_value();
        if (!TRY(writer_.insert(clip))) return Outcome::Skipped;
        return existed ? Outcome::Updated : Outcome::Imported;
    }

    // A clip exists when its row has an integer created_at; a failed lookup counts as none.
    Result<Outcome> write_if_newer(const store::ClipRow& clip) {
        const auto stored = writer_.stored_created_at(clip.id);
        if (!stored) {
            TRY(writer_.insert(clip));
            return Outcome::Imported;
        }
        if (*stored >= clip.created_at) return Outcome::Skipped;
        TRY(writer_.overwrite(clip));
        return Outcome::Updated;
    }

    MergeStrategy strategy_;
    store::ClipWriter writer_;
};

}  // namespace

Status merge_clips(sqlite3* db, const PayloadList& clips, size_t& next, MergeStrategy strategy, MergeCounts& counts) {
    auto merger = TRY(ClipMerger::prepare(db, strategy));
    size_t bytes = 0;
    for (size_t rows = 0; rows < store::kWriteBatchRows && bytes < store::kWriteBatchBytes && next < clips.size();
         ++rows) {
        const auto clip = read_clip(clips[next++]);
        const auto outcome = clip ? merger.write(*clip) : Result<Outcome>(fail(clip.error()));
        if (!outcome) {
            std::fprintf(stderr, "[bundle] skip clip: %s\n", outcome.error().c_str());
            ++counts.clips_skipped;
            // A failed statement undoes only itself, except for the few errors with which SQLite
            // rolls the whole transaction back: going on would then commit the rest row by row.
            if (sqlite3_get_autocommit(db)) return fail(outcome.error());
            continue;
        }
        bytes += clip->content.size();
        switch (*outcome) {
            case Outcome::Imported: ++counts.clips_imported; break;
            case Outcome::Updated: ++counts.clips_updated; break;
            case Outcome::Skipped: ++counts.clips_skipped; break;
        }
    }
    return {};
}

}  // namespace brimel::bundle
