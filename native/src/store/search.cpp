#include "store/search.hpp"

#include <unicode/uchar.h>

#include <charconv>

#include "store/settings.hpp"
#include "util/text.hpp"

namespace brimel {

namespace {

// Below every version: an index from before the versions, or a version that cannot be read.
constexpr int64_t kNoFtsSchemaVersion = 0;

constexpr const char* kDropFtsBatch = R"sql(
DROP TRIGGER IF EXISTS clips_fts_ai;
DROP TRIGGER IF EXISTS clips_fts_ad;
DROP TRIGGER IF EXISTS clips_fts_au;
DROP TABLE IF EXISTS clips_fts;
)sql";

// An ordinary FTS5 table (it keeps its own copy of the text). A clip row that INSERT OR REPLACE
// removes runs clips_fts_ad too, because the connection turns recursive triggers on.
constexpr const char* kCreateFtsBatch = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS clips_fts USING fts5(
    clip_id UNINDEXED,
    content,
    tags,
    tokenize='unicode61'
);
CREATE TRIGGER IF NOT EXISTS clips_fts_ai AFTER INSERT ON clips BEGIN
    INSERT INTO clips_fts (clip_id, content, tags) VALUES (new.id, new.content, new.tags);
END;
CREATE TRIGGER IF NOT EXISTS clips_fts_ad AFTER DELETE ON clips BEGIN
    DELETE FROM clips_fts WHERE clip_id = old.id;
END;
CREATE TRIGGER IF NOT EXISTS clips_fts_au AFTER UPDATE OF content, tags ON clips BEGIN
    DELETE FROM clips_fts WHERE clip_id = old.id;
    INSERT INTO clips_fts (clip_id, content, tags) VALUES (new.id, new.content, new.tags);
END;
)sql";

constexpr const char* kSearchSql =
    "SELECT c.id, c.content, c.content_type, c.project_id, c.source_app, c.source_url, c.tags, c.is_starred, "
    "c.created_at, c.is_secret, c.expires_at, c.summary\n"
    "FROM clips c\n"
    "INNER JOIN clips_fts fts ON c.id = fts.clip_id\n"
    "WHERE clips_fts MATCH ?1\n"
    "ORDER BY bm25(clips_fts), c.created_at DESC\n"
    "LIMIT 50";

constexpr const char* kSearchInProjectSql =
    "SELECT c.id, c.content, c.content_type, c.project_id, c.source_app, c.source_url, c.tags, c.is_starred, "
    "c.created_at, c.is_secret, c.expires_at, c.summary\n"
    "FROM clips c\n"
    "INNER JOIN clips_fts fts ON c.id = fts.clip_id\n"
    "WHERE clips_fts MATCH ?1 AND c.project_id = ?2\n"
    "ORDER BY bm25(clips_fts), c.created_at DESC\n"
    "LIMIT 50";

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
    int64_t indexed = query_single_value<int64_t>(db, "SELECT COUNT(*) FROM clips_fts").value_or(0);
    int64_t clips = query_single_value<int64_t>(db, "SELECT COUNT(*) FROM clips").value_or(0);
    if (indexed != 0 || clips == 0) return {};
    return execute(db, "INSERT INTO clips_fts (clip_id, content, tags) SELECT id, content, tags FROM clips");
}

Status migrate_fts(sqlite3* db) {
    const int64_t version = read_setting_int(db, "fts_schema_version", parse_decimal_i64, kNoFtsSchemaVersion);
    if (version >= kFtsSchemaVersion) {
        TRY(exec_batch(db, kCreateFtsBatch));
        return backfill_fts(db);
    }
    TRY(exec_batch(db, kDropFtsBatch));
    TRY(exec_batch(db, kCreateFtsBatch));
    TRY(backfill_fts(db));
    return execute(db, "INSERT OR REPLACE INTO settings (key, value) VALUES ('fts_schema_version', ?1)",
                   {std::to_string(kFtsSchemaVersion)});
}

std::string sanitize_fts_term(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word)
        if (!is_removed_fts_char(c)) out.push_back(c);
    return out;
}

std::optional<std::string> build_fts_query(std::string_view text) {
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;

    std::string expression;
    for (std::string_view word : split_white_space(trimmed)) {
        std::string term = sanitize_fts_term(word);
        if (term.size() < 2 || !may_hold_a_word(term)) continue;
        if (!expression.empty()) expression += " AND ";
        // A quoted string is searched literally: example.com, a@b.org, well-known and AND stay
        // words to find rather than FTS5 syntax. The sanitiser removed every double quote, and
        // doubling keeps that true should it ever let one through.
        expression += '"';
        for (char c : term) {
            if (c == '"') expression += '"';
            expression += c;
        }
        expression += "\"*";
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

Result<std::vector<Clip>> search_clips(sqlite3* db, const std::string& query,
                                       const std::optional<std::string>& project_id) {
    auto expression = build_fts_query(query);
    if (!expression) return std::vector<Clip>{};
    if (project_id) return query_list<Clip>(db, kSearchInProjectSql, {*expression, *project_id}, clip_from_row);
    return query_list<Clip>(db, kSearchSql, {*expression}, clip_from_row);
}

}  // namespace brimel
