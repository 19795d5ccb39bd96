// Full-text search and the newest-clips listing over large synthetic histories (100,000 and
// 1,000,000 clips). Reports the median and 95th percentile of single calls, in milliseconds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "store/database.hpp"
#include "store/records.hpp"
#include "store/search.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

constexpr int kVocabularySize = 4000;
constexpr int kMinWords = 5;
constexpr int kMaxWords = 40;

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

struct Fixture {
    std::filesystem::path dir;
    Connection conn;
    std::vector<std::string> vocabulary;
    ~Fixture() {
        conn = Connection();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void check(const Status& st, const char* what) {
    if (!st) {
        std::fprintf(stderr, "[bench] %s: %s\n", what, st.error().c_str());
        std::exit(1);
    }
}

std::unique_ptr<Fixture> build_fixture(int64_t clips) {
    auto fx = std::make_unique<Fixture>();
    std::string tmpl = (std::filesystem::temp_directory_path() / "brimel-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("[bench] mkdtemp");
        std::exit(1);
    }
    fx->dir = tmpl;
    auto conn = init_database_at(fx->dir / "brimel.db");
    check(conn ? Status{} : Status(fail(conn.error())), "init_database_at");
    fx->conn = std::move(*conn);
    sqlite3* db = fx->conn.get();

    std::mt19937_64 rng(20240601);
    fx->vocabulary = make_vocabulary(rng);
    ZipfSampler zipf(kVocabularySize);
    std::uniform_int_distribution<int> length(kMinWords, kMaxWords), tag_pick(0, 9);
    static const char* kTags[] = {"screenshot", "work", "code", "todo", "link"};

    const auto started = std::chrono::steady_clock::now();
    check(exec_batch(db, "BEGIN"), "BEGIN");
    {
        auto stmt = Statement::prepare(db,
                                       "INSERT INTO clips (id, content, content_type, tags, created_at) "
                                       "VALUES (?1, ?2, 'text', ?3, ?4)");
        check(stmt ? Status{} : Status(fail(stmt.error())), "prepare");
        const int64_t base_ms = 1'700'000'000'000;
        std::string content;
        for (int64_t i = 0; i < clips; ++i) {
            content.clear();
            for (int w = length(rng); w > 0; --w) {
                if (!content.empty()) content += ' ';
                content += fx->vocabulary[zipf(rng)];
            }
            int t = tag_pick(rng);
            std::string tags = t < 5 ? std::string("[\"") + kTags[t] + "\"]" : "[]";
            char id[32];
            std::snprintf(id, sizeof id, "clip-%010lld", static_cast<long long>(i));
            check(stmt->bind_all({std::string(id), content, tags, base_ms + i * 1000}), "bind");
            check(stmt->run(), "insert");
            sqlite3_reset(stmt->raw());
        }
    }
    check(exec_batch(db, "COMMIT"), "COMMIT");
    // A long-running history reaches the main file through checkpoints; start from that state
    // rather than from one huge write-ahead log.
    check(exec_batch(db, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "[bench] built %lld clips in %.1f s\n", static_cast<long long>(clips), seconds);
    return fx;
}

Fixture& fixture(int64_t clips) {
    static std::map<int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[clips];
    if (!slot) slot = build_fixture(clips);
    return *slot;
}

// Times each iteration of `call` and reports its median and 95th percentile as counters.
template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        call();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(q * ms.size())) - 1)]; };
    state.counters["median_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

// The prefix of the most frequent word (it matches most clips), that prefix with the prefix of
// the tenth word (a fifth of the clips), and for scale a rare word (about a quarter of a per cent).
std::string one_word_query(const Fixture& fx) { return fx.vocabulary[0].substr(0, 3); }
std::string two_word_query(const Fixture& fx) {
    return fx.vocabulary[0].substr(0, 3) + " " + fx.vocabulary[9].substr(0, 3);
}
std::string rare_word_query(const Fixture& fx) { return fx.vocabulary[2000]; }

void report_matches(benchmark::State& state, sqlite3* db, const std::string& query) {
    auto expr = build_fts_query(query);
    state.counters["matches"] =
        static_cast<double>(query_single_value<int64_t>(db, "SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH ?1",
                                                        {*expr}).value_or(-1));
    state.SetLabel("query '" + query + "'");
}

void search_with(benchmark::State& state, std::string (*make_query)(const Fixture&)) {
    Fixture& fx = fixture(state.range(0));
    const std::string query = make_query(fx);
    size_t answered = 0;
    timed(state, [&] {
        auto clips = search_clips(fx.conn.get(), query, std::nullopt);
        if (!clips) state.SkipWithError(clips.error().c_str());
        answered = clips ? clips->size() : 0;
        benchmark::DoNotOptimize(clips);
    });
    report_matches(state, fx.conn.get(), query);
    state.counters["answered"] = static_cast<double>(answered);
}

void BM_SearchOneWordPrefix(benchmark::State& state) { search_with(state, one_word_query); }
void BM_SearchTwoWordPrefix(benchmark::State& state) { search_with(state, two_word_query); }
void BM_SearchRareWord(benchmark::State& state) { search_with(state, rare_word_query); }

void BM_ListNewest500(benchmark::State& state) {
    Fixture& fx = fixture(state.range(0));
    const std::string sql = std::string("SELECT ") + kClipColumns + " FROM clips ORDER BY created_at DESC LIMIT 500";
    size_t answered = 0;
    timed(state, [&] {
        auto clips = query_list<Clip>(fx.conn.get(), sql, {}, [](const Statement& s) { return clip_from_row(s); });
        if (!clips) state.SkipWithError(clips.error().c_str());
        answered = clips ? clips->size() : 0;
        benchmark::DoNotOptimize(clips);
    });
    state.counters["answered"] = static_cast<double>(answered);
}

// Fixed iteration counts keep the percentiles comparable between runs (and the run short: one
// common-prefix search over a million clips takes seconds).
BENCHMARK(BM_SearchOneWordPrefix)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SearchTwoWordPrefix)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SearchRareWord)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ListNewest500)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace brimel

BENCHMARK_MAIN();
