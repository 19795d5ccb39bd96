#include "store/search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>

#include "store/clip_deletion.hpp"
#include "store/match_scores.hpp"
#include "store/settings.hpp"
#include "util/text.hpp"

namespace brimel::store {

namespace {

// Linux cuts a read-ahead request to the device's read-ahead window or largest read, which may be
// as small as 128 KiB: asked in such pieces, the whole file is read on any device, and queueing
// costs about what it costs in larger ones.
constexpr off_t kReadAheadChunk = off_t{128} << 10;

// Below every version: an index from before the versions, or a version that cannot be read.
constexpr int64_t kNoFtsSchemaVersion = 0;

constexpr const char* kDropFtsTriggersBatch = R"sql(
DROP TRIGGER IF EXISTS clips_fts_ai;
DROP TRIGGER IF EXISTS clips_fts_ad;
DROP TRIGGER IF EXISTS clips_fts_au;
)sql";

// An ordinary FTS5 table (it keeps its own copy of the text) whose rowid is the clip's rowid, so
// the triggers reach a clip's index row by key whatever the size of the history, and need no old
// values to remove it. clips has a TEXT primary key, so its rowid is implicit and only VACUUM
// could renumber it: the program never runs VACUUM, and must not, or the index points at other
// clips. A clip row that INSERT OR REPLACE removes runs clips_fts_ad too, because the connection
// turns recursive triggers on; the insert replaces an index row left with the same rowid. The
// ranking (match_scores.cpp) reads the query's words with the same tokenizer, the prefix indexes'
// lengths and clips_fts_docsize.
constexpr const char* kCreateFtsBatch = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS clips_fts USING fts5(
    clip_id UNINDEXED,
    content,
    tags,
    tokenize='unicode61',
    prefix='2 3'
);
CREATE TRIGGER IF NOT EXISTS clips_fts_ai AFTER INSERT ON clips BEGIN
    INSERT OR REPLACE INTO clips_fts (rowid, clip_id, content, tags)
    VALUES (new.rowid, new.id, new.content, new.tags);
END;
CREATE TRIGGER IF NOT EXISTS clips_fts_ad AFTER DELETE ON clips BEGIN
    DELETE FROM clips_fts WHERE rowid = old.rowid;
END;
CREATE TRIGGER IF NOT EXISTS clips_fts_au AFTER UPDATE OF content, tags ON clips BEGIN
    DELETE FROM clips_fts WHERE rowid = old.rowid;
    INSERT OR REPLACE INTO clips_fts (rowid, clip_id, content, tags)
    VALUES (new.rowid, new.id, new.content, new.tags);
END;
)sql";

// The index of clips.project_id holds the rowids: no clip row is read.
constexpr const char* kProjectRowidsSql = "SELECT rowid FROM clips WHERE project_id = ?1";

// Orders candidates given as [rowid, score group] pairs (groups ascend with the score). Only
// these few clips are read; one that is gone from clips drops out.
constexpr const char* kOrderCandidatesSql =
    "SELECT c.rowid FROM json_each(?1) AS hit CROSS JOIN clips c ON c.rowid = hit.value ->> 0 "
    "ORDER BY hit.value ->> 1, c.created_at DESC, c.rowid LIMIT ?2";
constexpr const char* kOrderNonSecretCandidatesSql =
    "SELECT c.rowid FROM json_each(?1) AS hit CROSS JOIN clips c ON c.rowid = hit.value ->> 0 "
    "WHERE c.is_secret = 0 ORDER BY hit.value ->> 1, c.created_at DESC, c.rowid LIMIT ?2";

// Every clip in answer order among equal scores (the index holds created_at DESC, then rowid), for
// the newest few of a large group of equal scores: reading them all would cost more than the rest
// of the search.
constexpr const char* kNewestClipsSql = "SELECT rowid FROM clips ORDER BY created_at DESC, rowid";
constexpr const char* kNewestNonSecretClipsSql =
    "SELECT rowid FROM clips WHERE is_secret = 0 ORDER BY created_at DESC, rowid";
// A group of equal scores this large is ordered by that walk.
constexpr size_t kWalkedGroupMin = 256;
// The walk gives up, for the ordering of the group's rows, after this many clips per row of the
// group: the group is then sparse among the newest clips.
constexpr size_t kWalkedClipsPerGroupRow = 8;

constexpr const char* kRankedClipsSql =
    "SELECT c.id, c.content, c.content_type, c.project_id, c.source_app, c.source_url, c.tags, c.is_starred, "
    "c.created_at, c.is_secret, c.expires_at, c.summary "
    "FROM json_each(?1) AS ranked CROSS JOIN clips c ON c.rowid = ranked.value ORDER BY ranked.key";

bool better(const ScoredMatch& a, const ScoredMatch& b) { return a.score < b.score; }

// The rowids of the project's clips, ascending.
Result<std::vector<int64_t>> project_rowids(sqlite3* db, const std::string& project_id) {
    auto rowids = TRY(query_list<int64_t>(db, kProjectRowidsSql, {project_id},
                                          [](const Statement& row) { return row.int64(0); }));
    std::sort(rowids.begin(), rowids.end());
    return rowids;
}

// Moves the `count` best matches to the front, with every match tied with the last of them,
// sorted by score; answers how many that is.
size_t best_with_ties(std::span<ScoredMatch> matches, size_t count) {
    auto end = matches.end();
    if (count == 0) return 0;
    if (count < matches.size()) {
        auto last = matches.begin() + static_cast<ptrdiff_t>(count) - 1;
        std::nth_element(matches.begin(), last, matches.end(), better);
        const double edge = last->score;
        end = std::partition(last + 1, matches.end(), [&](const ScoredMatch& m) { return m.score == edge; });
        // The ties after the last are all equal to it: sorting up to it sorts them all, and a tie
        // of a million scores costs no sort.
        std::sort(matches.begin(), last + 1, better);
    } else {
        std::sort(matches.begin(), end, better);
    }
    return static_cast<size_t>(end - matches.begin());
}

// The first `count` matches as [rowid, score group] pairs.
std::string candidates_json(std::span<const ScoredMatch> matches, size_t count) {
    std::string json = "[";
    int64_t group = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            json += ',';
            if (matches[i].score != matches[i - 1].score) ++group;
        }
        json += '[';
        json += std::to_string(matches[i].rowid);
        json += ',';
        json += std::to_string(group);
        json += ']';
    }
    json += ']';
    return json;
}

// An optional sign and decimal digits only, within the signed 64-bit range.
std::optional<int64_t> parse_decimal_i64(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

bool is_removed_fts_char(char c) {
    switch (c) {
        case '"': case '\'': case '(': case ')': case '*': case ':':
        case '[': case ']': case '^': case '{': case '}': case '~':
            return true;
        default:
            return false;
    }
}

// The tokenizer keeps only letters, digits and private-use characters (Unicode categories L, N
// and Co) and splits at everything else, so a term made of other characters alone ("--", "«",
// "…") holds no word: as a phrase it would match nothing and empty the whole AND.
bool may_hold_a_word(std::string_view term) {
    for (size_t pos = 0; pos < term.size();) {
        const Utf8Char c = decode_utf8_at(term, pos);
        pos += c.len;
        if (U_GET_GC_MASK(static_cast<UChar32>(c.cp)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK)) return true;
    }
    return false;
}

}  // namespace

Status backfill_fts(sqlite3* db) {
    // Emptiness is all that counts, and a count would read every row of the index at each start.
    const bool indexed = query_single_value<bool>(db, "SELECT EXISTS (SELECT 1 FROM clips_fts)").value_or(false);
    const bool clips = query_single_value<bool>(db, "SELECT EXISTS (SELECT 1 FROM clips)").value_or(false);
    if (indexed || !clips) return {};
    return execute(db, "INSERT INTO clips_fts (rowid, clip_id, content, tags) SELECT rowid, id, content, tags FROM clips");
}

namespace {

Result<bool> set_aside_fts_exists(sqlite3* db) {
    return query_single_value<bool>(db, "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE name = ?1)",
                                    {std::string(kFtsSetAside)});
}

// The tables FTS5 keeps a table's rows in; dropping the table drops them.
constexpr std::array<const char*, 5> kFtsShadowSuffixes = {"_data", "_idx", "_content", "_docsize", "_config"};

// A set-aside index that FTS5 cannot open (its structure records went with a wipe of an earlier
// version, or the file lost them) cannot be dropped either: its tables are dropped one by one, and
// its own row, which nothing else removes, is deleted from the schema by hand. All in one
// transaction, whose drops also tell other connections that the schema changed.
Status remove_unopenable_set_aside_fts(sqlite3* db) {
    const std::string name(kFtsSetAside);
    Status removed = [&]() -> Status {
        auto transaction = TRY(Transaction::begin(db, Transaction::Kind::immediate));
        for (const char* suffix : kFtsShadowSuffixes)
            TRY(execute(db, "DROP TABLE IF EXISTS \"" + name + suffix + "\""));
        TRY(exec_batch(db, "PRAGMA writable_schema=ON"));
        Status deleted = execute(db,
                                 "DELETE FROM sqlite_schema WHERE type = 'table' AND name = ?1 AND tbl_name = ?1 "
                                 "AND sql LIKE 'CREATE VIRTUAL TABLE %'",
                                 {name});
        (void)exec_batch(db, "PRAGMA writable_schema=OFF");
        TRY(deleted);
        return transaction.commit();
    }();
    // The connection still has the table in its copy of the schema, removed or not: it reads the
    // schema again (and writable_schema is off, whatever happened).
    (void)exec_batch(db, "PRAGMA writable_schema=RESET");
    return removed;
}

// Drops the set-aside index, by hand when FTS5 cannot open it.
Status remove_set_aside_fts(sqlite3* db) {
    Status dropped = drop_set_aside_fts(db);
    if (dropped) return dropped;
    const bool opens = Statement::prepare(db, std::string("SELECT 1 FROM ") + kFtsSetAside + " LIMIT 0").has_value();
    if (opens) return dropped;
    return remove_unopenable_set_aside_fts(db);
}

}  // namespace

Result<bool> set_fts_aside(sqlite3* db) {
    if (TRY(set_aside_fts_exists(db))) return false;
    auto transaction = TRY(Transaction::begin(db, Transaction::Kind::immediate));
    TRY(execute(db, std::string("ALTER TABLE clips_fts RENAME TO ") + kFtsSetAside));
    // Renaming a table renames it in the triggers too: they are made again for the new index.
    TRY(exec_batch(db, kDropFtsTriggersBatch));
    TRY(exec_batch(db, kCreateFtsBatch));
    TRY(transaction.commit());
    return true;
}

Status drop_set_aside_fts(sqlite3* db) { return execute(db, std::string("DROP TABLE IF EXISTS ") + kFtsSetAside); }

Status index_clips_up_to(sqlite3* db, int64_t rowid) {
    return execute(db,
                   "INSERT OR REPLACE INTO clips_fts (rowid, clip_id, content, tags) "
                   "SELECT rowid, id, content, tags FROM clips WHERE rowid <= ?1",
                   {rowid});
}

Status migrate_fts(sqlite3* db) {
    const bool wipe_unfinished = set_aside_fts_exists(db).value_or(false);
    if (wipe_unfinished) TRY(remove_set_aside_fts(db));
    const int64_t version = read_setting_int(db, "fts_schema_version", parse_decimal_i64, kNoFtsSchemaVersion);
    if (version >= kFtsSchemaVersion && !wipe_unfinished) {
        TRY(exec_batch(db, kCreateFtsBatch));
        return backfill_fts(db);
    }
    TRY(exec_batch(db, kDropFtsTriggersBatch));
    TRY(execute(db, "DROP TABLE IF EXISTS clips_fts"));
    TRY(exec_batch(db, kCreateFtsBatch));
    TRY(backfill_fts(db));
    TRY(write_setting(db, "fts_schema_version", std::to_string(kFtsSchemaVersion)));
    // The freed pages are zeroed, but the log still holds them as they were, with every wiped text.
    // The index is whole without it; a failed scrub leaves that to the next one.
    if (wipe_unfinished)
        if (auto scrubbed = scrub_deleted_secrets(db); !scrubbed)
            std::fprintf(stderr, "[search] scrub after removing a wiped index failed: %s\n", scrubbed.error().c_str());
    return {};
}

void read_ahead_for_search(const std::filesystem::path& database) {
    // The pages a search reads (its words' lists, every match's length, a few clips) lie all over
    // the file, so the whole file is asked for; the requests only queue the reads.
    const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        for (off_t at = 0; at < st.st_size; at += kReadAheadChunk)
            (void)::posix_fadvise(fd, at, kReadAheadChunk, POSIX_FADV_WILLNEED);
    ::close(fd);
}

std::string sanitize_fts_term(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word)
        if (!is_removed_fts_char(c)) out.push_back(c);
    return out;
}

std::vector<std::string> fts_terms(std::string_view text) {
    std::vector<std::string> terms;
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return terms;
    for (std::string_view word : split_white_space(trimmed)) {
        std::string term = sanitize_fts_term(word);
        if (term.size() >= 2 && may_hold_a_word(term)) terms.push_back(std::move(term));
    }
    return terms;
}

std::optional<std::string> build_fts_query(std::string_view text) {
    std::string expression;
    for (const auto& term : fts_terms(text)) {
        if (!expression.empty()) expression += " AND ";
        expression += prefix_phrase(term);
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

namespace {

// The rowids of a group of matches, for membership: a bitmap over their range when it is dense
// enough, else a sorted list.
class RowidSet {
public:
    explicit RowidSet(std::span<const ScoredMatch> group) {
        const auto [lo, hi] = std::minmax_element(group.begin(), group.end(),
                                                  [](const auto& a, const auto& b) { return a.rowid < b.rowid; });
        first_ = lo->rowid;
        const uint64_t range = static_cast<uint64_t>(hi->rowid) - static_cast<uint64_t>(lo->rowid) + 1;
        if (range / 64 <= group.size()) {
            bits_.assign(range, false);
            for (const auto& m : group) bits_[static_cast<size_t>(m.rowid - first_)] = true;
        } else {
            sorted_.reserve(group.size());
            for (const auto& m : group) sorted_.push_back(m.rowid);
            std::sort(sorted_.begin(), sorted_.end());
        }
    }
    bool contains(int64_t rowid) const {
        if (!bits_.empty())
            return rowid >= first_ && static_cast<uint64_t>(rowid - first_) < bits_.size() &&
                   bits_[static_cast<size_t>(rowid - first_)];
        return std::binary_search(sorted_.begin(), sorted_.end(), rowid);
    }

private:
    int64_t first_ = 0;
    std::vector<bool> bits_;
    std::vector<int64_t> sorted_;
};

// The first `need` rows of `group` (equal scores) in answer order, found by walking the clips
// newest first; nothing when the walk takes longer than reading the group's clips would.
Result<std::optional<std::vector<int64_t>>> newest_of_group(sqlite3* db, std::span<const ScoredMatch> group,
                                                            size_t need, bool secrets) {
    const RowidSet members(group);
    auto stmt = TRY(Statement::prepare(db, secrets ? kNewestClipsSql : kNewestNonSecretClipsSql));
    std::vector<int64_t> newest;
    for (size_t budget = group.size() * kWalkedClipsPerGroupRow + need; newest.size() < need; --budget) {
        if (budget == 0) return std::optional<std::vector<int64_t>>();
        if (!TRY(stmt.step())) break;
        const int64_t rowid = sqlite3_column_int64(stmt.raw(), 0);
        if (members.contains(rowid)) newest.push_back(rowid);
    }
    return std::optional(std::move(newest));
}

// The best `need` of `candidates` (sorted by score) in answer order, from their clips.
Result<std::vector<int64_t>> order_candidates(sqlite3* db, std::span<const ScoredMatch> candidates, size_t need,
                                              bool secrets) {
    if (candidates.empty() || need == 0) return std::vector<int64_t>{};
    return query_list<int64_t>(db, secrets ? kOrderCandidatesSql : kOrderNonSecretCandidatesSql,
                               {candidates_json(candidates, candidates.size()), static_cast<int64_t>(need)},
                               [](const Statement& row) { return row.int64(0); });
}

Result<std::vector<int64_t>> rank_in_snapshot(sqlite3* db, const std::vector<std::string>& terms,
                                              const MatchScope& scope, int64_t limit) {
    std::optional<std::vector<int64_t>> within;
    if (scope.project_id) within = TRY(project_rowids(db, *scope.project_id));
    const std::span<ScoredMatch> matches = TRY(score_matches(db, terms, within ? &*within : nullptr));
    const size_t wanted = limit < 0 ? matches.size() : std::min(static_cast<size_t>(limit), matches.size());
    std::vector<int64_t> ordered;
    const auto append = [&](const std::vector<int64_t>& rows) { ordered.insert(ordered.end(), rows.begin(), rows.end()); };
    // Candidates are the best scores with their ties, so the order among them is the whole
    // answer's, and what is left comes after them. Fewer rows than wanted means some were secret
    // or gone: the next candidates are taken, more at each turn.
    std::span<ScoredMatch> rest = matches;
    for (size_t asked = 0; ordered.size() < wanted && !rest.empty();) {
        const size_t need = wanted - ordered.size();
        asked = std::max(need, asked * 4);
        const size_t candidates = best_with_ties(rest, std::min(asked, rest.size()));
        size_t last_group = candidates - 1;
        while (last_group > 0 && rest[last_group - 1].score == rest[candidates - 1].score) --last_group;
        std::optional<std::vector<int64_t>> newest;
        if (candidates - last_group >= kWalkedGroupMin) {
            append(TRY(order_candidates(db, rest.first(last_group), need, scope.secrets)));
            if (ordered.size() < wanted)
                newest = TRY(newest_of_group(db, rest.subspan(last_group, candidates - last_group),
                                             wanted - ordered.size(), scope.secrets));
            else
                newest.emplace();
            if (!newest) ordered.resize(wanted - need);
        }
        append(newest ? *newest : TRY(order_candidates(db, rest.first(candidates), need, scope.secrets)));
        rest = rest.subspan(candidates);
    }
    return ordered;
}

}  // namespace

Result<std::vector<int64_t>> rank_matches(sqlite3* db, const std::vector<std::string>& terms, const MatchScope& scope,
                                          int64_t limit) {
    // One read transaction: the index, the lengths and the clips come from one snapshot, and the
    // file's locks are taken once rather than once for each of the statements, which are many
    // when the lengths are looked up one by one.
    std::optional<Transaction> snapshot;
    if (sqlite3_get_autocommit(db)) snapshot.emplace(TRY(Transaction::begin(db)));
    auto ranked = TRY(rank_in_snapshot(db, terms, scope, limit));
    if (snapshot) TRY(snapshot->commit());
    return ranked;
}

std::string rowid_list_json(const std::vector<int64_t>& rowids) {
    std::string json = "[";
    for (size_t i = 0; i < rowids.size(); ++i) {
        if (i > 0) json += ',';
        json += std::to_string(rowids[i]);
    }
    json += ']';
    return json;
}

Result<std::vector<Clip>> search_clips(sqlite3* db, const std::string& query,
                                       const std::optional<std::string>& project_id) {
    const auto terms = fts_terms(query);
    if (terms.empty()) return std::vector<Clip>{};
    auto ranked = TRY(rank_matches(db, terms, {.project_id = project_id}, kSearchAnswerLimit));
    return query_list<Clip>(db, kRankedClipsSql, {rowid_list_json(ranked)}, clip_from_row);
}

}  // namespace brimel::store
