// Full-text search over synthetic histories of 10,000, 100,000 and 1,000,000 clips: search_clips
// for a common word, a common prefix, two words and a rare word (and the common word within a
// project and through the loopback API), the first search of a newly started process against the
// later ones (with the file in the kernel's memory, and dropped from it as after a reboot), and
// the deletion and the edit of one clip. Reports the median and 95th percentile
// of single calls, in milliseconds.
//
// A history takes minutes to make at a million clips, so each is made once and kept in
// $BRIMEL_BENCH_CACHE (default ~/.cache/brimel-bench), one file per size and index schema; a run
// works on copies of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto.hpp"
#include "http/loopback_store.hpp"
#include "store/clip_deletion.hpp"
#include "store/database.hpp"
#include "store/match_scores.hpp"
#include "store/records.hpp"
#include "store/search.hpp"
#include "store/sqlite.hpp"
#include "util/heap.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVocabularySize = 4000;
constexpr int kMinWords = 5;
constexpr int kMaxWords = 40;
constexpr int kProjectShare = 10;  // one clip in ten is in the project "work"
constexpr int kDataVersion = 2;    // of the generator below: a new one makes new cached files
// The histories: texts drawn from the vocabulary, or every clip reading alike
// ("history item number N with some words in it"), so that a word of every clip ties everywhere.
enum class Texts { varied, alike };
constexpr const char* kFirstSearchFlag = "--first-search";
constexpr const char* kColdFirstSearchFlag = "--first-search-cold";
constexpr int kSearchesAfterTheFirst = 10;
constexpr std::chrono::seconds kPauseBeforeTheFirstSearch{1};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "[bench] %s\n", what.c_str());
    std::exit(1);
}

void check(const Status& st, const char* what) {
    if (!st) die(std::string(what) + ": " + st.error());
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Pronounceable words of two to four syllables, all distinct, in a fixed order: rank 0 is the
// most frequent under the Zipf draw.
std::vector<std::string> make_vocabulary(std::mt19937_64& rng) {
    static const char* kOnsets[] = {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "r", "s",
                                    "t", "v", "w", "z", "br", "ch", "cl", "dr", "st", "tr", "sh", "pl"};
    static const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou", "é"};
    std::uniform_int_distribution<int> onset(0, std::size(kOnsets) - 1), vowel(0, std::size(kVowels) - 1),
        syllables(2, 4);
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (static_cast<int>(words.size()) < kVocabularySize) {
        std::string w;
        for (int s = syllables(rng); s > 0; --s) w += std::string(kOnsets[onset(rng)]) + kVowels[vowel(rng)];
        if (seen.insert(w).second) words.push_back(w);
    }
    return words;
}

// Samples word ranks with probability proportional to 1 / (rank + 1).
class ZipfSampler {
public:
    explicit ZipfSampler(int n) : cdf_(n) {
        double sum = 0;
        for (int i = 0; i < n; ++i) cdf_[i] = (sum += 1.0 / (i + 1));
        for (auto& c : cdf_) c /= sum;
    }
    int operator()(std::mt19937_64& rng) {
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return static_cast<int>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
    }

private:
    std::vector<double> cdf_;
};

// The same seed gives the same vocabulary and clips, so a cached file matches a new run.
struct Generator {
    std::mt19937_64 rng{20240601};
    std::vector<std::string> vocabulary = make_vocabulary(rng);
};

std::string clip_id(int64_t i) {
    char id[32];
    std::snprintf(id, sizeof id, "clip-%010lld", static_cast<long long>(i));
    return id;
}

fs::path cache_dir() {
    if (const char* dir = std::getenv("BRIMEL_BENCH_CACHE"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "brimel-bench";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "brimel-bench";
    return fs::temp_directory_path() / "brimel-bench-cache";
}

fs::path make_temp_dir(const char* name) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("brimel-") + name + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) die("no temporary folder");
    return tmpl;
}

// A folder removed with the object.
struct TempFolder {
    fs::path dir;
    explicit TempFolder(const char* name) : dir(make_temp_dir(name)) {}
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

store::Connection open_history(const fs::path& file) {
    auto conn = store::init_database_at(file);
    if (!conn) die("init_database_at: " + conn.error());
    return std::move(*conn);
}

// What a new database holds of the index (its table, triggers and version), as a short digest:
// a history cached under another schema is not reused.
std::string index_schema_key() {
    TempFolder folder("bench-schema");
    store::Connection conn = open_history(folder.dir / "brimel.db");
    auto schema = store::query_single_value<std::string>(
        conn.get(),
        "SELECT group_concat(sql, ';') || (SELECT value FROM settings WHERE key = 'fts_schema_version') "
        "FROM (SELECT sql FROM sqlite_master WHERE name LIKE 'clips_fts%' AND sql IS NOT NULL ORDER BY name)");
    if (!schema) die("index schema: " + schema.error());
    const std::string keyed = *schema + "/" + std::to_string(kDataVersion);
    return sha256_hex(std::span(reinterpret_cast<const uint8_t*>(keyed.data()), keyed.size())).substr(0, 12);
}

std::string alike_text(int64_t i) { return "history item number " + std::to_string(i) + " with some words in it"; }

void fill_history(sqlite3* db, int64_t clips, Texts texts) {
    Generator gen;
    ZipfSampler zipf(kVocabularySize);
    std::uniform_int_distribution<int> length(kMinWords, kMaxWords), tag_pick(0, 9), project_pick(0, kProjectShare - 1);
    static const char* kTags[] = {"screenshot", "work", "code", "todo", "link"};
    check(store::execute(db, "INSERT INTO projects VALUES ('work', 'Work', '#000000', 1, 1)"), "project");
    check(store::exec_batch(db, "BEGIN"), "BEGIN");
    {
        auto stmt =
            store::Statement::prepare(db,
                                      "INSERT INTO clips (id, content, content_type, project_id, tags, created_at) "
                                      "VALUES (?1, ?2, 'text', ?3, ?4, ?5)");
        check(stmt ? Status{} : Status(fail(stmt.error())), "prepare");
        const int64_t base_ms = 1'700'000'000'000;
        std::string content;
        for (int64_t i = 0; i < clips; ++i) {
            content.clear();
            if (texts == Texts::alike) content = alike_text(i);
            for (int w = texts == Texts::alike ? 0 : length(gen.rng); w > 0; --w) {
                if (!content.empty()) content += ' ';
                content += gen.vocabulary[zipf(gen.rng)];
            }
            int t = tag_pick(gen.rng);
            std::string tags = t < 5 ? std::string("[\"") + kTags[t] + "\"]" : "[]";
            store::SqlValue project =
                project_pick(gen.rng) == 0 ? store::SqlValue(std::string("work")) : store::SqlValue(nullptr);
            check(stmt->bind_all({clip_id(i), content, project, tags, base_ms + i * 1000}), "bind");
            check(stmt->run(), "insert");
            sqlite3_reset(stmt->raw());
        }
    }
    check(store::exec_batch(db, "COMMIT"), "COMMIT");
}

int64_t clips_in(const fs::path& file) {
    store::Connection conn = open_history(file);
    return store::query_single_value<int64_t>(conn.get(), "SELECT COUNT(*) FROM clips").value_or(-1);
}

// The cached history of `clips` clips, made when missing. A long-running history reaches the
// main file through checkpoints, so the file is left checkpointed, without a write-ahead log.
fs::path cached_history(int64_t clips, Texts texts) {
    const fs::path dir = cache_dir();
    const fs::path file = dir / (std::string(texts == Texts::alike ? "search-alike-" : "search-") +
                                 std::to_string(clips) + "-" + index_schema_key() + ".db");
    if (fs::exists(file)) return file;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path part = file.string() + ".part";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(part.string() + suffix, ec);
    const auto started = Clock::now();
    {
        store::Connection conn = open_history(part);
        fill_history(conn.get(), clips, texts);
        // The pragma reports a checkpoint cut short in its answer, not as an error: a file kept
        // without its log would hold no clip.
        int log_frames = -1, copied = -1;
        const int rc = sqlite3_wal_checkpoint_v2(conn.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &copied);
        if (rc != SQLITE_OK || log_frames != copied) die("checkpoint of the new history: " + std::to_string(rc));
    }
    if (clips_in(part) != clips) die("the new history " + part.string() + " does not hold its clips");
    fs::rename(part, file, ec);
    if (ec) die("cache " + file.string() + ": " + ec.message());
    std::fprintf(stderr, "[bench] made %lld clips in %.1f s: %s\n", static_cast<long long>(clips),
                 ms_since(started) / 1000, file.c_str());
    return file;
}

// A working copy of the cached history, open, and a second copy that no process has open yet,
// for the starts.
struct Fixture {
    TempFolder folder{"search-bench"};
    fs::path working = folder.dir / "brimel.db";
    fs::path for_starts = folder.dir / "start" / "brimel.db";
    store::Connection conn;
    std::vector<std::string> vocabulary = Generator().vocabulary;
    int64_t clips = 0;
    sqlite3* db() { return conn.get(); }
};

Fixture& fixture(int64_t clips, Texts texts = Texts::varied) {
    static std::map<std::pair<int64_t, Texts>, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[{clips, texts}];
    if (!slot) {
        const fs::path cached = cached_history(clips, texts);
        slot = std::make_unique<Fixture>();
        slot->clips = clips;
        fs::create_directories(slot->for_starts.parent_path());
        for (const fs::path& copy : {slot->working, slot->for_starts}) {
            fs::copy_file(cached, copy);
            // Written back now, so that the writing does not slow the first benchmark down.
            const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) die("cannot write back " + copy.string());
            ::close(fd);
        }
        slot->conn = open_history(slot->working);
    }
    return *slot;
}

// Times each iteration of `call` and reports its median and 95th percentile as counters.
template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        call();
        ms.push_back(ms_since(t0));
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(q * ms.size())) - 1)]; };
    state.counters["median_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

// The first `n` characters of a word (its vowels may take two bytes).
std::string first_chars(const std::string& word, size_t n) {
    size_t end = 0;
    for (size_t chars = 0; end < word.size() && chars < n; ++chars)
        do ++end;
        while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80);
    return word.substr(0, end);
}

// The most frequent word (it is in most clips), its first two letters (the start of some sixty
// words, in a few more clips), the first three of it with the first three of the tenth word (a
// fifth of the clips), and a rare word (a quarter of a per cent).
std::string common_word_query(const Fixture& fx) { return fx.vocabulary[0]; }
std::string common_prefix_query(const Fixture& fx) { return first_chars(fx.vocabulary[0], 2); }
std::string two_words_query(const Fixture& fx) {
    return first_chars(fx.vocabulary[0], 3) + " " + first_chars(fx.vocabulary[9], 3);
}
std::string rare_word_query(const Fixture& fx) { return fx.vocabulary[2000]; }
// On the alike history: a word of every clip, the prefix of one, and two of them.
std::string every_clip_word_query(const Fixture&) { return "item"; }
std::string every_clip_prefix_query(const Fixture&) { return "hi"; }
std::string every_clip_two_words_query(const Fixture&) { return "history item"; }

// The slowest search of each size (its 95th percentile), for the summary at the end.
std::map<int64_t, std::pair<double, std::string>>& worst_searches() {
    static std::map<int64_t, std::pair<double, std::string>> worst;
    return worst;
}
void note_search(int64_t clips, double p95_ms, const std::string& what) {
    auto& worst = worst_searches()[clips];
    if (p95_ms > worst.first) worst = {p95_ms, what};
}

void report_matches(benchmark::State& state, sqlite3* db, const std::string& query, size_t answered) {
    auto expr = store::build_fts_query(query);
    state.counters["matches"] = static_cast<double>(
        store::query_single_value<int64_t>(db, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH ?1", {*expr})
            .value_or(-1));
    state.counters["answered"] = static_cast<double>(answered);
    state.SetLabel("query '" + query + "'");
}

// Every query of the benches matches clips: an empty answer is a fault, not a figure.
void search_with(benchmark::State& state, std::string (*make_query)(const Fixture&),
                 const std::optional<std::string>& project = std::nullopt, Texts texts = Texts::varied) {
    Fixture& fx = fixture(state.range(0), texts);
    const std::string query = make_query(fx);
    size_t answered = 0;
    timed(state, [&] {
        auto clips = store::search_clips(fx.db(), query, project);
        if (!clips) die("search '" + query + "': " + clips.error());
        if (clips->empty()) die("search '" + query + "' found nothing");
        answered = clips->size();
        benchmark::DoNotOptimize(clips);
    });
    report_matches(state, fx.db(), query, answered);
    note_search(fx.clips, state.counters["p95_ms"],
                "'" + query + "'" + (project ? " in a project" : "") + (texts == Texts::alike ? " (alike texts)" : ""));
}

void BM_SearchCommonWord(benchmark::State& state) { search_with(state, common_word_query); }
void BM_SearchCommonPrefix(benchmark::State& state) { search_with(state, common_prefix_query); }
void BM_SearchTwoWords(benchmark::State& state) { search_with(state, two_words_query); }
void BM_SearchRareWord(benchmark::State& state) { search_with(state, rare_word_query); }
void BM_SearchCommonWordInProject(benchmark::State& state) {
    search_with(state, common_word_query, std::string("work"));
}
void BM_SearchWordOfEveryClip(benchmark::State& state) {
    search_with(state, every_clip_word_query, std::nullopt, Texts::alike);
}
void BM_SearchPrefixOfEveryClip(benchmark::State& state) {
    search_with(state, every_clip_prefix_query, std::nullopt, Texts::alike);
}
void BM_SearchTwoWordsOfEveryClip(benchmark::State& state) {
    search_with(state, every_clip_two_words_query, std::nullopt, Texts::alike);
}
void BM_SearchWordOfEveryClipInProject(benchmark::State& state) {
    search_with(state, every_clip_word_query, std::string("work"), Texts::alike);
}

// The floor under every search: each match of the common word scored on the index alone, with
// no clip read and nothing sorted.
void BM_ScoreEveryMatchOfTheCommonWord(benchmark::State& state) {
    Fixture& fx = fixture(state.range(0));
    const std::string query = common_word_query(fx);
    const std::vector<std::string> terms = store::fts_terms(query);
    size_t scored = 0;
    timed(state, [&] {
        auto matches = store::score_matches(fx.db(), terms);
        if (!matches) return state.SkipWithError(matches.error().c_str());
        scored = matches->size();
    });
    report_matches(state, fx.db(), query, scored);
}

// The loopback API's search, at the route's largest limit.
void BM_LoopbackSearchCommonWord(benchmark::State& state) {
    Fixture& fx = fixture(state.range(0));
    const std::string query = common_word_query(fx);
    size_t answered = 0;
    timed(state, [&] {
        auto hits = http::http_search(fx.db(), query, 50);
        if (!hits) state.SkipWithError(hits.error().text.c_str());
        answered = hits ? hits->size() : 0;
        benchmark::DoNotOptimize(hits);
    });
    report_matches(state, fx.db(), query, answered);
}

struct StoredClip {
    std::string content, tags;
    std::optional<std::string> project;
    int64_t created_at = 0;
};

StoredClip read_clip(sqlite3* db, const std::string& id) {
    auto rows = store::query_list<StoredClip>(
        db, "SELECT content, tags, project_id, created_at FROM clips WHERE id = ?1", {id},
        [](const store::Statement& s) -> Result<StoredClip> {
            return StoredClip{TRY(s.text(0)), TRY(s.text(1)), TRY(s.opt_text(2)), TRY(s.int64(3))};
        });
    if (!rows || rows->empty()) die("no clip " + id);
    return rows->front();
}

// A clip spread over the history, a different one each call.
std::string next_target(const Fixture& fx, int64_t& turn) { return clip_id((++turn * 7919) % fx.clips); }

// Deletes one ordinary clip through the program's one deletion path; it comes back untimed, so
// the history keeps its size.
void BM_DeleteOneClip(benchmark::State& state) {
    Fixture& fx = fixture(state.range(0));
    int64_t turn = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const std::string id = next_target(fx, turn);
        const StoredClip clip = read_clip(fx.db(), id);
        auto t0 = Clock::now();
        auto deleted = store::delete_clip(fx.db(), id);
        ms.push_back(ms_since(t0));
        if (!deleted || *deleted != 1) state.SkipWithError("delete failed");
        state.PauseTiming();
        check(
            store::execute(fx.db(),
                           "INSERT INTO clips (id, content, content_type, project_id, tags, created_at) "
                           "VALUES (?1, ?2, 'text', ?3, ?4, ?5)",
                           {id, clip.content, clip.project ? store::SqlValue(*clip.project) : store::SqlValue(nullptr),
                            clip.tags, clip.created_at}),
            "re-insert");
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * ms.size())) - 1)];
}

// Edits one clip's content (a word added, then taken away again on its next turn).
void BM_EditOneClip(benchmark::State& state) {
    Fixture& fx = fixture(state.range(0));
    int64_t turn = 0;
    timed(state, [&] {
        const std::string id = clip_id((++turn / 2 * 7919) % fx.clips);
        const char* sql = turn % 2 ? "UPDATE clips SET content = content || ' edited' WHERE id = ?1"
                                   : "UPDATE clips SET content = substr(content, 1, length(content) - 7) WHERE id = ?1";
        check(store::execute(fx.db(), sql, {id}), "edit");
    });
}

// Drops the file's pages from the kernel's memory, as after a reboot (written back first, since
// dirty pages stay).
void evict_from_memory(const char* file) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(std::string("cannot open ") + file);
    if (::fsync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) die("cannot evict the file");
    ::close(fd);
}

// Run in a child process: starts on `file` as the program does (after dropping the file from
// memory when `cold`), then, after the pause that opening the window and typing take at least,
// searches for `query` once and kSearchesAfterTheFirst more times. Prints the start, the first
// search and the median of the others.
int first_search_child(const char* file, const char* query, bool cold) {
    if (cold) evict_from_memory(file);
    auto t0 = Clock::now();
    store::Connection conn = open_history(file);
    const double start_ms = ms_since(t0);
    std::this_thread::sleep_for(kPauseBeforeTheFirstSearch);
    std::vector<double> ms;
    for (int i = 0; i <= kSearchesAfterTheFirst; ++i) {
        auto t = Clock::now();
        auto clips = store::search_clips(conn.get(), query, std::nullopt);
        ms.push_back(ms_since(t));
        if (!clips || clips->empty()) die("first search found nothing");
    }
    const double first_ms = ms.front();
    std::sort(ms.begin() + 1, ms.end());
    std::printf("%.3f %.3f %.3f\n", start_ms, first_ms, ms[1 + kSearchesAfterTheFirst / 2]);
    return 0;
}

// Each iteration starts a new process on a copy of the history that no process has open, with
// the file in the kernel's memory or, when `cold`, not.
void first_search_after_start(benchmark::State& state, bool cold, Texts texts = Texts::varied) {
    Fixture& fx = fixture(state.range(0), texts);
    const std::string query = texts == Texts::alike ? every_clip_word_query(fx) : common_word_query(fx);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' " + (cold ? kColdFirstSearchFlag : kFirstSearchFlag) + " '" +
                                fx.for_starts.string() + "' '" + query + "'";
    std::vector<double> start, first, next;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double s = 0, f = 0, n = 0;
        if (!child || std::fscanf(child, "%lf %lf %lf", &s, &f, &n) != 3) state.SkipWithError("child failed");
        if (child) pclose(child);
        start.push_back(s);
        first.push_back(f);
        next.push_back(n);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["start_ms"] = median(start);
    state.counters["first_ms"] = median(first);
    state.counters["next_ms"] = median(next);
    state.counters["first_per_next"] = median(first) / median(next);
    state.SetLabel("query '" + query + "'");
    note_search(fx.clips, median(first),
                "first search after a start of '" + query + "'" + (cold ? " from the disk" : "") + " (median)");
}

void BM_FirstSearchAfterStart(benchmark::State& state) { first_search_after_start(state, false); }
void BM_FirstSearchAfterColdStart(benchmark::State& state) { first_search_after_start(state, true); }
void BM_FirstSearchOfWordOfEveryClip(benchmark::State& state) { first_search_after_start(state, false, Texts::alike); }

// Fixed iteration counts keep the percentiles comparable between runs, and fewer at a million
// clips keep the run short.
void sizes(benchmark::internal::Benchmark* b, int iterations) {
    b->Unit(benchmark::kMillisecond)->Iterations(iterations);
}
#define SEARCH_BENCH(fn, iterations)                                             \
    BENCHMARK(fn)->Arg(10'000)->Arg(100'000)->Apply([](auto* b) { sizes(b, iterations); }); \
    BENCHMARK(fn)->Arg(1'000'000)->Apply([](auto* b) { sizes(b, std::max(5, (iterations) / 2)); })

SEARCH_BENCH(BM_SearchCommonWord, 40);
SEARCH_BENCH(BM_SearchCommonPrefix, 40);
SEARCH_BENCH(BM_SearchTwoWords, 40);
SEARCH_BENCH(BM_SearchRareWord, 200);
SEARCH_BENCH(BM_SearchCommonWordInProject, 40);
SEARCH_BENCH(BM_SearchWordOfEveryClip, 40);
SEARCH_BENCH(BM_SearchPrefixOfEveryClip, 40);
SEARCH_BENCH(BM_SearchTwoWordsOfEveryClip, 40);
SEARCH_BENCH(BM_SearchWordOfEveryClipInProject, 40);
SEARCH_BENCH(BM_ScoreEveryMatchOfTheCommonWord, 40);
SEARCH_BENCH(BM_LoopbackSearchCommonWord, 40);
SEARCH_BENCH(BM_DeleteOneClip, 100);
SEARCH_BENCH(BM_EditOneClip, 100);
SEARCH_BENCH(BM_FirstSearchAfterStart, 10);
SEARCH_BENCH(BM_FirstSearchAfterColdStart, 10);
SEARCH_BENCH(BM_FirstSearchOfWordOfEveryClip, 10);

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    // The program's own start: its heap thresholds and SQLite's page cache.
    brimel::give_large_blocks_own_mappings();
    brimel::store::preallocate_page_cache();
    if (argc == 4 && std::string_view(argv[1]) == brimel::kFirstSearchFlag)
        return brimel::first_search_child(argv[2], argv[3], false);
    if (argc == 4 && std::string_view(argv[1]) == brimel::kColdFirstSearchFlag)
        return brimel::first_search_child(argv[2], argv[3], true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [clips, worst] : brimel::worst_searches())
        std::printf("worst search at %lld clips: %.2f ms p95, %s\n", static_cast<long long>(clips), worst.first,
                    worst.second.c_str());
    return 0;
}
