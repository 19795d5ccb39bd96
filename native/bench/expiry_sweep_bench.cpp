// The expiry sweep at the sizes users reach: half of 100,000 clips expired, the 1,000 newest of
// 100,000 expired, and the sweep that finds nothing (a few clips not yet due) at 100,000 and at
// 1,000,000 clips, which is what nearly every minute's sweep is. Prints, per case, the clips
// deleted, the time, the CPU time and the database pages the sweep's connection went through.
//
//   expiry_sweep_bench [clips] [large clips]     (default 100000 and 1000000)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_histories.hpp"
#include "store/clip_deletion.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

using bench::check;
using bench::Histories;
using bench::must;

constexpr int kNewestExpiring = 1'000;
constexpr int kNotYetDue = 100;
constexpr int kEmptySweeps = 20;
constexpr int64_t kPageBytes = 4096;

double cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The pages the connection's cache served or read since the last call.
struct Pages {
    int64_t touched = 0;
    int64_t from_file = 0;
};
Pages pages_since_last(store::DbState& state) {
    auto db = state.lock_even_if_poisoned();
    int hits = 0, misses = 0, high = 0;
    sqlite3_db_status(db->get(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &high, 1);
    sqlite3_db_status(db->get(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 1);
    return {hits + misses, misses};
}

int64_t count(store::DbState& state, const std::string& sql) {
    auto db = state.lock_even_if_poisoned();
    return must(store::query_single_value<int64_t>(db->get(), sql), sql);
}

struct Sweep {
    double wall_ms = 0;
    double cpu_ms = 0;
    Pages pages;
};

// One sweep at `now`, which must delete exactly `expected` clips: a sweep that failed, or found
// other than what was set up, times nothing, and the bench stops.
Sweep sweep(store::DbState& state, int64_t now, int64_t expected) {
    (void)pages_since_last(state);
    const double cpu_before = cpu_ms();
    const auto started = Clock::now();
    const int64_t deleted = must(store::delete_expired_clips(state, now), "sweep");
    Sweep s{Ms(Clock::now() - started).count(), cpu_ms() - cpu_before, pages_since_last(state)};
    if (deleted != expected)
        bench::die("the sweep deleted " + std::to_string(deleted) + " clips, not " + std::to_string(expected));
    return s;
}

// Makes the clips chosen by `where` expired at their creation, and a few others due only later.
// Answers a time past every expiry that was set.
int64_t expire(store::DbState& state, const std::string& where) {
    auto db = state.lock_even_if_poisoned();
    check(store::exec_batch(db->get(), ("UPDATE clips SET expires_at = created_at WHERE " + where).c_str()), "expire");
    const int64_t now = must(store::query_single_value<int64_t>(db->get(), "SELECT MAX(created_at) + 1 FROM clips"),
                             "now");
    check(store::execute(db->get(), "UPDATE clips SET expires_at = ?1 WHERE rowid IN "
                         "(SELECT rowid FROM clips WHERE expires_at IS NULL ORDER BY rowid LIMIT ?2)",
                         {now + 3'600'000, int64_t{kNotYetDue}}),
          "not yet due");
    check(store::exec_batch(db->get(), "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    return now;
}

void print(const char* name, int clips, int64_t deleted, const Sweep& s) {
    std::printf("%s at %d clips: %lld deleted in %.3f ms, %.3f ms CPU, %lld pages (%.1f MB) touched, %lld read\n",
                name, clips, static_cast<long long>(deleted), s.wall_ms, s.cpu_ms,
                static_cast<long long>(s.pages.touched), s.pages.touched * kPageBytes / 1e6,
                static_cast<long long>(s.pages.from_file));
}

void sweep_once(Histories& histories, const char* name, const std::string& where, int64_t expiring) {
    bench::DataFolder folder("sweep");
    auto state = histories.fresh(folder);
    const int64_t now = expire(*state, where);
    const int64_t expired = count(*state, "SELECT COUNT(*) FROM clips WHERE expires_at < " + std::to_string(now));
    if (expired != expiring)
        bench::die(std::string(name) + ": " + std::to_string(expired) + " clips expired, not " +
                   std::to_string(expiring));
    const int64_t before = count(*state, "SELECT COUNT(*) FROM clips");
    const Sweep s = sweep(*state, now, expiring);
    if (count(*state, "SELECT COUNT(*) FROM clips") != before - expiring)
        bench::die(std::string(name) + ": other clips are left than those that had not expired");
    print(name, histories.clips(), expiring, s);
}

void sweep_nothing(Histories& histories) {
    bench::DataFolder folder("sweep-empty");
    auto state = histories.fresh(folder);
    const int64_t now = expire(*state, "FALSE");
    if (count(*state, "SELECT COUNT(*) FROM clips WHERE expires_at IS NOT NULL") != kNotYetDue)
        bench::die("the clips not yet due are missing");
    std::vector<Sweep> sweeps;
    for (int i = 0; i < kEmptySweeps; ++i) sweeps.push_back(sweep(*state, now, 0));
    std::sort(sweeps.begin(), sweeps.end(), [](const Sweep& a, const Sweep& b) { return a.wall_ms < b.wall_ms; });
    std::printf("median of %d: ", kEmptySweeps);
    print("empty sweep", histories.clips(), 0, sweeps[sweeps.size() / 2]);
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    using namespace brimel;
    const int clips = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
    {
        Histories histories(clips);
        sweep_once(histories, "sweep of every other clip", "rowid % 2 = 0", clips / 2);
        sweep_once(histories, "sweep of the 1,000 newest", "rowid > " + std::to_string(clips - kNewestExpiring),
                   kNewestExpiring);
        sweep_nothing(histories);
    }
    Histories histories(large);
    sweep_nothing(histories);
    return 0;
}
