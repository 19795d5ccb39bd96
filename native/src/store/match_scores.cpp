#include "store/match_scores.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "store/sqlite.hpp"
#include "util/heap.hpp"

namespace brimel::store {

namespace {

constexpr const char* kPhraseHitsFunction = "brimel_phrase_hits";
constexpr const char* kIndexReadingType = "brimel_index_reading";
// clips_fts's tokenizer (search.cpp makes the table), to read the query's words as FTS5 does.
constexpr const char* kTokenizer = "unicode61";

// Outside a MATCH the function sees no phrase: it reads the table's totals only.
constexpr const char* kIndexTotalsSql = "SELECT brimel_phrase_hits(clips_fts, ?1) FROM clips_fts LIMIT 1";

// The function runs on the first match only, and reads each phrase's matches there in a loop of
// its own: no SQL row per match. An AND with no match answers no row, and matches nothing.
constexpr const char* kPhraseHitsSql =
    "SELECT brimel_phrase_hits(clips_fts, ?2) FROM clips_fts WHERE clips_fts MATCH ?1 LIMIT 1";

// The index's terms, for the words that no prefix index serves.
constexpr const char* kCreateTermsSql =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.clips_fts_terms USING fts5vocab(main, clips_fts, row)";
constexpr const char* kTermsFromSql = "SELECT term FROM temp.clips_fts_terms WHERE term >= ?1 AND term <= ?2 LIMIT ?3";
// clips_fts has prefix indexes of two and three characters.
constexpr size_t kIndexedPrefixMin = 2;
constexpr size_t kIndexedPrefixMax = 3;
// A prefix that starts more terms than this is left to FTS5.
constexpr int64_t kMostTermsSearchedOneByOne = 32;
// Longer tokens are left to FTS5, which cuts what it indexes.
constexpr size_t kLongestTokenSearchedOneByOne = 256;

// FTS5 keeps each row's length per column in clips_fts_docsize, keyed by rowid, as one varint a
// column. Through xColumnSize, that is a lookup per match, most of the time of a common word.
// The rows of the range are handed to a function of ours inside the statement, which answers one
// row: stepped out to the caller one by one, they cost twice as much.
constexpr const char* kRowLengthsFunction = "brimel_row_lengths";
constexpr const char* kLengthsReadingType = "brimel_lengths_reading";
constexpr const char* kLengthsBetweenSql =
    "SELECT count(brimel_row_lengths(?3, id, sz)) FROM clips_fts_docsize WHERE id BETWEEN ?1 AND ?2";
constexpr const char* kLengthSql = "SELECT sz FROM clips_fts_docsize WHERE id = ?1";
// A lookup costs about what reading this many rows in sequence does.
constexpr int64_t kScannedRowsPerLookup = 8;

struct PhraseHit {
    int64_t rowid;
    int instances;   // of the phrase in the row
    int length = 0;  // of the row, in tokens, once read
};
using HitList = std::vector<PhraseHit, HugePageAllocator<PhraseHit>>;

// Lists larger than this are let go after a search rather than kept for the next.
constexpr size_t kKeptListBytes = size_t{8} << 20;
constexpr size_t kKeptLists = 4;

template <class List>
void let_go_if_large(List& list) {
    if (list.capacity() * sizeof(typename List::value_type) > kKeptListBytes) List().swap(list);
}

// Lists are given their memory ahead, this much at a time.
constexpr size_t kPopulatedBytes = size_t{256} << 10;

// Maps the whole pages of [begin, begin + bytes) in one call: page by page, a fault each time, it
// costs twenty times as much on a virtual machine. Best effort: a kernel before 5.14 declines.
void populate(const void* begin, size_t bytes) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) / page * page;
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// How much of `list`'s capacity has its memory, grown by kPopulatedBytes when `size` reaches it.
template <class List>
size_t populated_for(const List& list, size_t size, size_t populated) {
    using T = typename List::value_type;
    if (size < populated) return populated;
    const size_t more = std::min(list.capacity(), populated + std::max<size_t>(1, kPopulatedBytes / sizeof(T)));
    populate(list.data() + populated, (more - populated) * sizeof(T));
    return more;
}

// Memory that a connection's searches reuse one after the other: fresh memory for tens of
// thousands of matches costs a page fault every 4 KiB, a good part of a common word's time.
struct ScoringState {
    std::vector<HitList> lists;
    std::vector<ScoredMatch, HugePageAllocator<ScoredMatch>> matches;

    HitList take_list() {
        if (lists.empty()) return {};
        HitList list = std::move(lists.back());
        lists.pop_back();
        list.clear();
        return list;
    }
    void give_back(HitList&& list) {
        let_go_if_large(list);
        if (list.capacity() > 0 && lists.size() < kKeptLists) lists.push_back(std::move(list));
    }

    // Room for a search of one word over `rows` rows and the clips copied soon after, written
    // through once: a page's first write costs a fault (on a virtual machine the host's as well,
    // even for a page mapped ahead), which the first search after a start paid for every match.
    void prepare_for(size_t rows) {
        const size_t room = rows + rows / 16;
        if (room * sizeof(PhraseHit) > kKeptListBytes) return;
        HitList list;
        list.resize(room);
        list.clear();
        give_back(std::move(list));
        matches.resize(room);
        matches.clear();
    }
};

// What the function reads of the index for one query.
struct IndexReading {
    ScoringState* state = nullptr;  // the connection's, once the function ran
    bool read = false;
    sqlite3_int64 rows = 0;    // in the table
    sqlite3_int64 tokens = 0;  // in the table, every column
    std::vector<HitList> phrases;

    IndexReading() = default;
    IndexReading(const IndexReading&) = delete;
    IndexReading& operator=(const IndexReading&) = delete;
    ~IndexReading() {
        if (state)
            for (auto& list : phrases) state->give_back(std::move(list));
    }
};

// A list being filled, with room reserved for every row.
struct Filling {
    HitList& list;
    size_t populated = 0;
};

int collect_hit(const Fts5ExtensionApi* api, Fts5Context* fts, void* user) {
    auto& filling = *static_cast<Filling*>(user);
    int instances = 0;
    if (int rc = api->xInstCount(fts, &instances); rc != SQLITE_OK) return rc;
    filling.populated = populated_for(filling.list, filling.list.size(), filling.populated);
    try {
        filling.list.push_back({api->xRowid(fts), instances});
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

// xQueryPhrase walks a phrase's matches in ascending rowid order.
void phrase_hits(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* reading = argc == 1 ? static_cast<IndexReading*>(sqlite3_value_pointer(argv[0], kIndexReadingType)) : nullptr;
    if (!reading) return sqlite3_result_error(ctx, "brimel_phrase_hits is the search's own", -1);
    if (reading->read) return sqlite3_result_null(ctx);
    reading->read = true;
    reading->state = static_cast<ScoringState*>(api->xUserData(fts));
    int rc = api->xRowCount(fts, &reading->rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &reading->tokens);
    try {
        for (int i = 0; rc == SQLITE_OK && i < api->xPhraseCount(fts); ++i) {
            reading->phrases.push_back(reading->state->take_list());
            // Room for every row, so that the list is never copied while it grows; only the
            // pages written to take memory.
            reading->phrases.back().reserve(static_cast<size_t>(reading->rows));
            Filling filling{reading->phrases.back()};
            rc = api->xQueryPhrase(fts, i, &filling, collect_hit);
        }
    } catch (const std::bad_alloc&) {
        rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
    sqlite3_result_null(ctx);
}

// FTS5's phrase for `text`, a prefix when asked. A quoted string is searched literally:
// example.com, a@b.org, well-known and AND stay words to find rather than FTS5 syntax. The terms
// hold no double quote, and doubling keeps that true should one ever come through.
std::string quoted_phrase(std::string_view text, bool prefix) {
    std::string phrase = "\"";
    for (char c : text) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += prefix ? "\"*" : "\"";
    return phrase;
}

// The table's tokenizer, to read the query's words as FTS5 does.
class Tokenizer {
public:
    static Result<Tokenizer> open(sqlite3* db) {
        fts5_api* api = TRY(fts5_api_of(db));
        Tokenizer t;
        void* context = nullptr;
        if (api->xFindTokenizer(api, kTokenizer, &context, &t.module_) != SQLITE_OK ||
            t.module_.xCreate(context, nullptr, 0, &t.instance_) != SQLITE_OK)
            return fail(std::string("no FTS5 tokenizer ") + kTokenizer);
        return t;
    }
    Tokenizer(Tokenizer&& o) noexcept : module_(o.module_), instance_(std::exchange(o.instance_, nullptr)) {}
    Tokenizer& operator=(Tokenizer&&) = delete;
    ~Tokenizer() {
        if (instance_) module_.xDelete(instance_);
    }

    // The tokens that FTS5 reads in `text` as a query's prefix phrase; nothing when it fails.
    std::optional<std::vector<std::string>> tokens(std::string_view text) const {
        std::vector<std::string> tokens;
        const auto keep = [](void* user, int, const char* token, int size, int, int) {
            try {
                static_cast<std::vector<std::string>*>(user)->emplace_back(token, static_cast<size_t>(size));
            } catch (const std::bad_alloc&) {
                return SQLITE_NOMEM;
            }
            return SQLITE_OK;
        };
        if (module_.xTokenize(instance_, &tokens, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, text.data(),
                              static_cast<int>(text.size()), keep) != SQLITE_OK)
            return std::nullopt;
        return tokens;
    }

private:
    Tokenizer() = default;
    fts5_tokenizer module_{};
    Fts5Tokenizer* instance_ = nullptr;
};

size_t utf8_length(std::string_view s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Ahead of the index's terms that begin with `prefix`: no UTF-8 text holds the byte 0xFF.
std::string after_every_term_of(std::string_view prefix) { return std::string(prefix) + '\xff'; }

// The index's terms that begin with `prefix`, one more than kMostTermsSearchedOneByOne at most.
Result<std::vector<std::string>> index_terms_from(sqlite3* db, const std::string& prefix) {
    auto stmt = TRY(Statement::prepare(db, kTermsFromSql));
    TRY(stmt.bind_all({prefix, after_every_term_of(prefix), kMostTermsSearchedOneByOne + 1}));
    std::vector<std::string> terms;
    while (TRY(stmt.step())) terms.push_back(TRY(stmt.text(0)));
    return terms;
}

// The phrases that together match what `term` does as a prefix phrase, each with a whole last
// word: FTS5 answers a prefix that no prefix index serves by merging the lists of all its terms
// into a new one, twice a search, at a cost above the rest of the search. Nothing when the term
// is better left to FTS5: a prefix index serves it, its tokens are unclear, or it starts too many
// terms.
std::optional<std::vector<std::string>> whole_word_phrases(sqlite3* db, const Tokenizer& tokenizer,
                                                           const std::string& term) {
    const auto tokens = tokenizer.tokens(term);
    if (!tokens || tokens->empty()) return std::nullopt;
    for (const auto& token : *tokens)
        if (token.size() > kLongestTokenSearchedOneByOne) return std::nullopt;
    const std::string& prefix = tokens->back();
    const size_t chars = utf8_length(prefix);
    if (chars >= kIndexedPrefixMin && chars <= kIndexedPrefixMax) return std::nullopt;

    // A list that cannot be read leaves the term to FTS5, which tells what is wrong.
    auto words = index_terms_from(db, prefix);
    if (!words || static_cast<int64_t>(words->size()) > kMostTermsSearchedOneByOne) return std::nullopt;
    std::vector<std::string> phrases;
    for (const auto& word : *words) {
        if (!word.starts_with(prefix)) continue;
        std::vector<std::string> wanted(tokens->begin(), tokens->end() - 1);
        wanted.push_back(word);
        std::string text;
        for (const auto& token : wanted) text += (text.empty() ? "" : " ") + token;
        // The words must read back as themselves.
        if (tokenizer.tokens(text) != wanted) return std::nullopt;
        phrases.push_back(std::move(text));
    }
    return phrases;
}

// The expression for `terms`, and the number of phrases that stand for each term in it; a term
// that starts no word of the index makes an empty expression (nothing matches).
struct Expression {
    std::string text;
    std::vector<size_t> phrases_per_term;
};

Result<Expression> expression_for(sqlite3* db, const std::vector<std::string>& terms) {
    const Tokenizer tokenizer = TRY(Tokenizer::open(db));
    Expression expression;
    for (const auto& term : terms) {
        if (!expression.text.empty()) expression.text += " AND ";
        const auto whole = whole_word_phrases(db, tokenizer, term);
        if (!whole) {
            expression.text += quoted_phrase(term, true);
            expression.phrases_per_term.push_back(1);
            continue;
        }
        if (whole->empty()) return Expression{};
        expression.text += '(';
        for (size_t i = 0; i < whole->size(); ++i) expression.text += (i ? " OR " : "") + quoted_phrase((*whole)[i], false);
        expression.text += ')';
        expression.phrases_per_term.push_back(whole->size());
    }
    return expression;
}

// Reads the index for `expression` into `reading`; no phrase when nothing matches, or when FTS5
// refused the expression (it does so only when stepped).
Status read_index(sqlite3* db, const std::string& expression, IndexReading& reading) {
    auto stmt = TRY(Statement::prepare(db, kPhraseHitsSql));
    TRY(stmt.bind(1, expression));
    if (sqlite3_bind_pointer(stmt.raw(), 2, &reading, kIndexReadingType, nullptr) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    if (!stmt.step()) reading.phrases.clear();
    return {};
}

// The rows in the index; 0 for an empty one.
Result<sqlite3_int64> index_rows(sqlite3* db) {
    IndexReading reading;
    auto stmt = TRY(Statement::prepare(db, kIndexTotalsSql));
    if (sqlite3_bind_pointer(stmt.raw(), 1, &reading, kIndexReadingType, nullptr) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    TRY(stmt.step());
    return reading.rows;
}

// One list for the phrases that stand for one term: rows in any of them, instances added up (a
// place in a row holds one word, so no instance is in two of them).
HitList merged(ScoringState& state, std::span<HitList> lists) {
    HitList all = std::move(lists[0]);
    for (auto& list : lists.subspan(1)) {
        HitList both = state.take_list();
        both.reserve(all.size() + list.size());
        size_t i = 0, j = 0;
        while (i < all.size() || j < list.size()) {
            if (j == list.size() || (i < all.size() && all[i].rowid < list[j].rowid)) {
                both.push_back(all[i++]);
            } else if (i == all.size() || list[j].rowid < all[i].rowid) {
                both.push_back(list[j++]);
            } else {
                both.push_back({all[i].rowid, all[i].instances + list[j].instances});
                ++i, ++j;
            }
        }
        state.give_back(std::move(all));
        state.give_back(std::move(list));
        all = std::move(both);
    }
    return all;
}

// Advances `i` to the first entry of `list` not below `rowid`; answers whether it is `rowid`.
template <class List, class RowidOf>
bool reach(const List& list, size_t& i, int64_t rowid, RowidOf rowid_of) {
    while (i < list.size() && rowid_of(list[i]) < rowid) ++i;
    return i < list.size() && rowid_of(list[i]) == rowid;
}

// The rows that every term matches and `within` holds: they stay in the lead's list, and the
// other terms' instances there are answered, terms - 1 a row, in term order. Every list is
// walked once.
std::vector<int> keep_common_rows(std::vector<HitList>& terms, size_t lead, const std::vector<int64_t>* within) {
    std::vector<int> others;
    if (terms.size() == 1 && !within) return others;
    const auto hit_rowid = [](const PhraseHit& hit) { return hit.rowid; };
    HitList& kept = terms[lead];
    std::vector<size_t> next(terms.size(), 0);
    size_t next_within = 0, count = 0;
    for (const PhraseHit& hit : kept) {
        bool everywhere = !within || reach(*within, next_within, hit.rowid, [](int64_t rowid) { return rowid; });
        for (size_t t = 0; everywhere && t < terms.size(); ++t)
            everywhere = t == lead || reach(terms[t], next[t], hit.rowid, hit_rowid);
        if (!everywhere) continue;
        kept[count++] = hit;
        for (size_t t = 0; t < terms.size(); ++t)
            if (t != lead) others.push_back(terms[t][next[t]].instances);
    }
    kept.resize(count);
    return others;
}

// A docsize row's length in tokens: the sum of its varints (SQLite's form: seven bits a byte,
// high bit set on all but the last, a ninth byte whole), each taken as 32 bits as FTS5 does.
std::optional<int> row_length(const unsigned char* p, int n) {
    int64_t total = 0;
    for (int i = 0; i < n;) {
        uint64_t value = 0;
        for (int bytes = 0;; ++bytes) {
            if (i >= n) return std::nullopt;
            const unsigned char c = p[i++];
            if (bytes == 8) {
                value = (value << 8) | c;
                break;
            }
            value = (value << 7) | (c & 0x7f);
            if (!(c & 0x80)) break;
        }
        total += static_cast<uint32_t>(value);
    }
    return static_cast<int>(total);
}

std::optional<int> column_length(const Statement& stmt, int col) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt.raw(), col));
    return row_length(blob, sqlite3_column_bytes(stmt.raw(), col));
}

// The hits whose lengths a pass over the docsize rows fills in, in order.
struct LengthsReading {
    HitList* hits;
    size_t next = 0;
    bool missing = false;  // a hit without a length, or one that cannot be read
};

// brimel_row_lengths(reading, id, sz): called for each docsize row of the range, ascending.
void row_lengths(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* reading = argc == 3 ? static_cast<LengthsReading*>(sqlite3_value_pointer(argv[0], kLengthsReadingType)) : nullptr;
    if (!reading) return sqlite3_result_error(ctx, "brimel_row_lengths is the search's own", -1);
    HitList& hits = *reading->hits;
    if (reading->missing || reading->next == hits.size()) return;
    PhraseHit& hit = hits[reading->next];
    const int64_t id = sqlite3_value_int64(argv[1]);
    if (id < hit.rowid) return;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_value_blob(argv[2]));
    const auto length = id == hit.rowid ? row_length(blob, sqlite3_value_bytes(argv[2])) : std::nullopt;
    if (!length) {
        reading->missing = true;
        return;
    }
    hit.length = *length;
    ++reading->next;
}

// Reads the length of each row of `hits` (ascending): in one pass over their range when they
// are dense in it, one by one when they are few. False when a row has no length, as FTS5 then
// fails the query.
Result<bool> read_lengths(sqlite3* db, HitList& hits) {
    if (hits.empty()) return true;
    const int64_t span = hits.back().rowid - hits.front().rowid + 1;
    if (static_cast<int64_t>(hits.size()) * kScannedRowsPerLookup >= span) {
        LengthsReading reading{&hits};
        auto stmt = TRY(Statement::prepare(db, kLengthsBetweenSql));
        TRY(stmt.bind(1, hits.front().rowid));
        TRY(stmt.bind(2, hits.back().rowid));
        if (sqlite3_bind_pointer(stmt.raw(), 3, &reading, kLengthsReadingType, nullptr) != SQLITE_OK)
            return fail(sqlite_error_text(db));
        TRY(stmt.step());
        return !reading.missing && reading.next == hits.size();
    }
    auto stmt = TRY(Statement::prepare(db, kLengthSql));
    for (PhraseHit& hit : hits) {
        TRY(stmt.reset_and_bind({hit.rowid}));
        if (!TRY(stmt.step())) return false;
        auto length = column_length(stmt, 0);
        if (!length) return false;
        hit.length = *length;
    }
    return true;
}

// FTS5's bm25 (k1 = 1.2, b = 0.75, every column weighing 1) with the same operations in the same
// order, so that the scores, and so the order and the ties, are FTS5's to the last bit.
struct Bm25 {
    std::vector<double> idf;
    double avgdl;

    // `hits` holds, for each phrase of the query, the number of rows it matches.
    Bm25(const IndexReading& reading, const std::vector<size_t>& hits)
        : avgdl(static_cast<double>(reading.tokens) / static_cast<double>(reading.rows)) {
        for (size_t n : hits) {
            const auto n_hit = static_cast<sqlite3_int64>(n);
            double value = std::log((reading.rows - n_hit + 0.5) / (n_hit + 0.5));
            // A phrase in more than half the rows would weigh less than nothing.
            if (value <= 0.0) value = 1e-6;
            idf.push_back(value);
        }
    }

    // `instance(p)` counts phrase p in the row.
    template <class Instances>
    double score(Instances&& instance, int length) const {
        const double k1 = 1.2;
        const double b = 0.75;
        const double D = static_cast<double>(length);
        double score = 0.0;
        for (size_t i = 0; i < idf.size(); ++i) {
            const double f = instance(i);
            score += idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / avgdl)));
        }
        return -1.0 * score;
    }
};

}  // namespace

std::string prefix_phrase(std::string_view term) { return quoted_phrase(term, true); }

Status register_match_scores(sqlite3* db) {
    fts5_api* api = TRY(fts5_api_of(db));
    auto state = std::make_unique<ScoringState>();
    TRY(exec_batch(db, kCreateTermsSql));
    // From here, FTS5 destroys the state with the connection.
    const auto destroy = [](void* p) { delete static_cast<ScoringState*>(p); };
    if (sqlite3_create_function_v2(db, kRowLengthsFunction, 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, row_lengths,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    if (api->xCreateFunction(api, kPhraseHitsFunction, state.get(), phrase_hits, destroy) != SQLITE_OK)
        return fail(sqlite_error_text(db));
    ScoringState& kept = *state.release();
    // Best effort: an index that cannot be read fails the searches, which say why.
    if (auto rows = index_rows(db)) kept.prepare_for(static_cast<size_t>(*rows));
    return {};
}

Result<std::span<ScoredMatch>> score_matches(sqlite3* db, const std::vector<std::string>& terms,
                                             const std::vector<int64_t>* within) {
    const Expression expression = TRY(expression_for(db, terms));
    if (expression.text.empty()) return std::span<ScoredMatch>{};
    IndexReading reading;
    TRY(read_index(db, expression.text, reading));
    if (reading.phrases.empty()) return std::span<ScoredMatch>{};
    ScoringState& state = *reading.state;

    // One list a term, and the rows each matches for bm25, before they are cut to the common rows.
    std::vector<HitList> lists;
    std::vector<size_t> hits;
    for (size_t first = 0; size_t count : expression.phrases_per_term) {
        lists.push_back(merged(state, std::span(reading.phrases).subspan(first, count)));
        hits.push_back(lists.back().size());
        first += count;
    }
    reading.phrases.clear();
    // Back to the state however this ends.
    struct GiveBack {
        ScoringState& state;
        std::vector<HitList>& lists;
        ~GiveBack() {
            for (auto& list : lists) state.give_back(std::move(list));
        }
    } give_back{state, lists};

    const Bm25 bm25(reading, hits);
    const size_t lead = static_cast<size_t>(
        std::min_element(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); }) -
        lists.begin());
    const std::vector<int> others = keep_common_rows(lists, lead, within);
    HitList& rows = lists[lead];
    if (!TRY(read_lengths(db, rows))) return std::span<ScoredMatch>{};

    auto& matches = state.matches;
    let_go_if_large(matches);
    matches.clear();
    matches.reserve(rows.size());
    populate(matches.data(), rows.size() * sizeof(ScoredMatch));
    const size_t stride = lists.size() - 1;
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto instance = [&](size_t t) {
            if (t == lead) return rows[k].instances;
            return others[k * stride + (t < lead ? t : t - 1)];
        };
        matches.push_back({bm25.score(instance, rows[k].length), rows[k].rowid});
    }
    return std::span(matches);
}

}  // namespace brimel::store
