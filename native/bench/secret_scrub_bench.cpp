// The scrub that follows the deletion of a secret (the full-text index merged into one segment,
// then the WAL checkpointed into the file and truncated), over a history of 500 clips (the
// default limit) and of 100,000. For contrast, the deletion of one ordinary clip, which skips the
// scrub. Before each timed call the clip to delete and a few ordinary ones arrive, one transaction
// each, as the watcher stores them; that set-up is not timed. Reports the median and 95th percentile of
// single calls, in milliseconds, and the size of the index.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "store/clip_deletion.hpp"
#include "store/database.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;

constexpr int kVocabulary = 5000;
constexpr int kArrivalsBetweenDeletions = 5;  // ordinary clips copied between two timed calls
constexpr const char* kInsertSql =
    "INSERT INTO clips (id, content, content_type, tags, is_secret, expires_at, created_at) "
    "VALUES (?1, ?2, ?3, '[]', ?4, ?5, ?6)";

void check(const Status& st, const char* what) {
    if (!st) {
        std::fprintf(stderr, "[bench] %s: %s\n", what, st.error().c_str());
        std::exit(1);
    }
}

// A history on a file of its own; words are drawn with a skew towards the first ones, so that
// some terms have long posting lists and most have short ones.
class History {
public:
    explicit History(int64_t clips) {
        std::string tmpl = (fs::temp_directory_path() / "brimel-scrub-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("[bench] mkdtemp");
            std::exit(1);
        }
        dir_ = tmpl;
        auto conn = store::init_database_at(dir_ / "brimel.db");
        check(conn ? Status{} : Status(fail(conn.error())), "init_database_at");
        conn_ = std::move(*conn);

        check(store::exec_batch(db(), "BEGIN"), "BEGIN");
        for (int64_t i = 0; i < clips; ++i) add(false);
        check(store::exec_batch(db(), "COMMIT"), "COMMIT");
        // The state a previous scrub leaves: one index segment, an empty log.
        check(store::scrub_deleted_secrets(db()), "first scrub");
    }
    ~History() {
        conn_ = store::Connection();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    sqlite3* db() const { return conn_.get(); }

    // Stores one clip (in a transaction of its own unless one is open) and answers its id.
    std::string add(bool secret) {
        const std::string id = "clip-" + std::to_string(next_++);
        std::string content;
        if (secret) {
            content = "ghp_";
            for (int i = 0; i < 36; ++i) content += kTokenAlphabet[rng_() % (sizeof kTokenAlphabet - 1)];
        } else {
            for (int w = std::uniform_int_distribution<int>(5, 40)(rng_); w > 0; --w) {
                if (!content.empty()) content += ' ';
                content += word(skewed_rank());
            }
        }
        const int64_t now = kBaseMs + next_ * 1000;
        check(store::execute(db(), kInsertSql,
                             {id, content, std::string(secret ? "secret" : "text"), int64_t{secret},
                              secret ? store::SqlValue(now + 30 * 60'000) : store::SqlValue(nullptr), now}),
              "insert");
        return id;
    }

    double index_kb() const {
        auto bytes = store::query_single_value<int64_t>(db(), "SELECT SUM(LENGTH(block)) FROM clips_fts_data");
        return bytes ? static_cast<double>(*bytes) / 1024 : -1;
    }

private:
    static constexpr int64_t kBaseMs = 1'700'000'000'000;
    static constexpr char kTokenAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    int skewed_rank() {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
        return static_cast<int>(u * u * u * kVocabulary);
    }
    // Rank n spelt as consonant-vowel syllables: distinct, pronounceable, two to four letters long.
    static std::string word(int rank) {
        static const char kConsonants[] = "bcdfghjklmnprstvz";
        static const char kVowels[] = "aeiou";
        std::string w;
        do {
            w += kConsonants[rank % 17];
            rank /= 17;
            w += kVowels[rank % 5];
            rank /= 5;
        } while (rank > 0);
        return w;
    }

    fs::path dir_;
    store::Connection conn_;
    std::mt19937_64 rng_{20240610};
    int64_t next_ = 0;
};

void report(benchmark::State& state, std::vector<double>& ms, const History& history) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(q * ms.size())) - 1)]; };
    if (!ms.empty()) {
        state.counters["median_ms"] = at(0.50);
        state.counters["p95_ms"] = at(0.95);
    }
    state.counters["index_kb"] = history.index_kb();
}

// Per call: a clip arrives (a secret or not), then a few ordinary ones; `untimed(history, id)`
// runs, then `timed(history, id)` is measured.
template <class Untimed, class Timed>
void time_calls(benchmark::State& state, bool secret, Untimed&& untimed, Timed&& timed) {
    History history(state.range(0));
    std::vector<double> ms;
    for (auto _ : state) {
        const std::string id = history.add(secret);
        for (int i = 0; i < kArrivalsBetweenDeletions; ++i) history.add(false);
        untimed(history, id);
        const auto t0 = std::chrono::steady_clock::now();
        timed(history, id);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    report(state, ms, history);
}

void delete_one(History& history, const std::string& id) {
    auto deleted = store::delete_clip(history.db(), id);
    check(deleted && *deleted == 1 ? Status{} : Status(fail("the clip was not deleted")), "delete_clip");
}

// What delete_clip adds once it has deleted a secret; the deletion itself is not timed.
void BM_ScrubAfterDeletingOneSecret(benchmark::State& state) {
    time_calls(
        state, true,
        [](History& history, const std::string& id) {
            check(store::execute(history.db(), "DELETE FROM clips WHERE id = ?1", {id}), "delete");
        },
        [](History& history, const std::string&) { check(store::scrub_deleted_secrets(history.db()), "scrub"); });
}

// The whole deletion of one ordinary clip, which has no scrub.
void BM_DeleteOneOrdinaryClip(benchmark::State& state) {
    time_calls(state, false, [](History&, const std::string&) {}, delete_one);
}

BENCHMARK(BM_ScrubAfterDeletingOneSecret)
    ->Arg(500)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_DeleteOneOrdinaryClip)->Arg(500)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace brimel

BENCHMARK_MAIN();
