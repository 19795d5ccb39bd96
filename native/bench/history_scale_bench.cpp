// The history at the size users reach (100,000 clips): deleting one clip, the trim after a lower
// history_limit with a page that keeps asking for the list meanwhile, wiping everything, and a
// "replace" bundle import of 10,000 clips into such a history. Then the wipe as the page asks for
// it, through the command, of the history the page's benchmarks write: from a settled file, and
// right after another process wrote it (the write-ahead log as large as the history). Prints one line per figure; a
// step that leaves other clips than it should, or a page request that fails, stops the bench.
//
//   history_scale_bench [clips]     (default 100000)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_commands.hpp"
#include "bench_histories.hpp"
#include "bundle/bundle_export.hpp"
#include "bundle/bundle_import.hpp"
#include "store/clip_deletion.hpp"
#include "store/clip_store.hpp"
#include "runtime/runtime.hpp"
#include "store/sqlite.hpp"
#include "util/base64.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

using bench::check;
using bench::Histories;
using bench::must;

constexpr int kBundleClips = 10'000;
constexpr int kDeletes = 200;
constexpr auto kPagePeriod = std::chrono::milliseconds(100);

double percentile(std::vector<double> ms, double q) {
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(q * ms.size())) - 1)];
}

// Asks for the newest 500 clips every 100 ms, as the page does while it waits, and keeps the
// longest time one request took from asking to its answer.
class PageAsking {
public:
    explicit PageAsking(store::DbState& state) : state_(state), thread_([this] { run(); }) {}
    ~PageAsking() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double longest_ms() const { return longest_ms_; }
    int asked() const {
        if (failed_ > 0) bench::die(std::to_string(failed_) + " get_clips requests failed");
        return asked_;
    }

private:
    void run() {
        while (!done_) {
            const auto asked_at = Clock::now();
            {
                auto db = state_.lock();
                if (!db || !store::list_clips((*db)->get(), 500, std::nullopt)) ++failed_;
            }
            longest_ms_ = std::max(longest_ms_, Ms(Clock::now() - asked_at).count());
            ++asked_;
            std::this_thread::sleep_until(asked_at + kPagePeriod);
        }
    }
    store::DbState& state_;
    std::atomic<bool> done_{false};
    double longest_ms_ = 0;
    int asked_ = 0;
    int failed_ = 0;
    std::thread thread_;
};

void delete_one(Histories& histories) {
    bench::DataFolder folder("scale-delete");
    auto state = histories.fresh(folder);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, histories.clips() - 1);
    std::vector<double> ms;
    for (int i = 0; i < kDeletes; ++i) {
        const std::string id = "clip-" + std::to_string(pick(rng));
        auto db = state->lock_even_if_poisoned();
        const auto started = Clock::now();
        must(store::delete_clip(db->get(), id), "delete");
        ms.push_back(Ms(Clock::now() - started).count());
    }
    std::printf("delete one clip at %d clips: p50 %.2f ms, p95 %.2f ms\n", histories.clips(), percentile(ms, 0.5),
                percentile(ms, 0.95));
}

int64_t clip_count(store::DbState& state) {
    auto db = state.lock_even_if_poisoned();
    return must(store::query_single_value<int64_t>(db->get(), "SELECT COUNT(*) FROM clips"), "count");
}

// `work` runs on this thread while the page asks on another; `prepare` runs before the page asks.
// Afterwards `left` clips must be in the history.
template <class Prepare, class Work>
void with_page_asking(Histories& histories, const char* name, int64_t left, Prepare&& prepare, Work&& work) {
    bench::DataFolder folder("scale-bulk");
    auto state = histories.fresh(folder);
    prepare(*state);
    PageAsking page(*state);
    const auto started = Clock::now();
    const int64_t deleted = work(*state);
    const double total = Ms(Clock::now() - started).count();
    page.stop();
    if (clip_count(*state) != left || deleted != histories.clips() - left)
        bench::die(std::string(name) + " left " + std::to_string(clip_count(*state)) + " clips, not " +
                   std::to_string(left));
    std::printf("%s at %d clips: %lld deleted in %.0f ms; longest get_clips wait %.1f ms over %d requests\n", name,
                histories.clips(), static_cast<long long>(deleted), total, page.longest_ms(), page.asked());
}

void replace_bundle(Histories& histories) {
    // The first 10,000 clips of the history, as an earlier export of it would hold them.
    bench::DataFolder exporter("scale-export");
    auto exporter_state = histories.fresh(exporter);
    {
        auto db = exporter_state->lock_even_if_poisoned();
        check(store::execute(db->get(), "DELETE FROM clips WHERE rowid > ?1", {int64_t{kBundleClips}}), "cut");
    }
    std::vector<uint8_t> archive;
    {
        auto db = exporter_state->lock_even_if_poisoned();
        auto exported = bundle::export_bundle(db->get(), bundle::BundleExportOptions{});
        if (!exported) bench::die(exported.error());
        archive = base64_decode(exported->data_base64).value();
    }

    bench::DataFolder folder("scale-replace");
    auto state = histories.fresh(folder);
    PageAsking page(*state);
    const auto started = Clock::now();
    bundle::BundleImportResult result;
    {
        // As the command does it: read without the lock, merge batch by batch under it.
        auto read = must(bundle::read_bundle(archive, std::nullopt), "read");
        result = must(bundle::merge_read_bundle(store::batches_under_lock(*state, kPoisonedLockText), std::move(read),
                                                bundle::MergeStrategy::Replace),
                      "merge");
    }
    const double total = Ms(Clock::now() - started).count();
    page.stop();
    if (result.merged.clips_updated != kBundleClips || clip_count(*state) != histories.clips())
        bench::die("the bundle replaced " + std::to_string(result.merged.clips_updated) + " clips");
    page.asked();
    std::printf("bundle replace of %d clips into %d clips: %lld updated in %.0f ms; longest get_clips wait %.1f ms\n",
                kBundleClips, histories.clips(), static_cast<long long>(result.merged.clips_updated), total,
                page.longest_ms());
}

// The history the page's benchmarks write with sqlite3 beside the running program: urls, code, and
// notes and clips holding random hex words, so that the full-text index holds a word or two of
// each clip's own.
constexpr const char* kPageBenchHistorySql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)
INSERT INTO clips (id, content, content_type, project_id, source_app, created_at)
SELECT printf('bench-%08d', i),
       CASE i % 4 WHEN 0 THEN 'https://example.org/page/' || i
                  WHEN 1 THEN 'Clip ' || i || ' of the benchmark' || char(10) || hex(randomblob(24))
                  WHEN 2 THEN 'const value' || i || ' = compute(' || i || ');'
                  ELSE 'Une note ' || i || ' assez longue pour passer sur plusieurs lignes, ' || hex(randomblob(40)) END,
       CASE i % 4 WHEN 0 THEN 'url' WHEN 2 THEN 'code' ELSE 'text' END,
       NULL, CASE i % 3 WHEN 0 THEN 'firefox' WHEN 1 THEN 'code' ELSE 'terminal' END,
       1700000000000 - i * 1000
FROM n;
COMMIT;
)sql";

// The wipe as the page calls it, through the dispatcher, right after another process (here a
// connection of its own, as sqlite3's) wrote the history while the program had the file open. When
// `settled`, the log is written back and emptied first.
void wipe_command(int clips, bool settled) {
    bench::DataFolder folder("scale-wipe");
    const std::filesystem::path file = folder.folders().app_data() / "brimel.db";
    {
        sqlite3* writer = nullptr;
        if (sqlite3_open_v2(file.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            bench::die("the writer could not open the file");
        std::string sql = kPageBenchHistorySql;
        sql.replace(sql.find("?1"), 2, std::to_string(clips));
        const Status written = store::exec_batch(writer, sql.c_str());
        sqlite3_close(writer);
        check(written, "write the history");
    }
    sqlite3* db = folder.connection().get();
    if (settled) check(store::exec_batch(db, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    std::error_code ec;
    const auto wal_bytes = std::filesystem::file_size(file.string() + "-wal", ec);
    Runtime runtime;
    {
        CoreApp app(std::move(folder.connection()), folder.folders(), runtime);
        if (clip_count(app.db()) != clips) bench::die("the history was not written whole");
        const auto started = Clock::now();
        const std::string answer = must(bench::call(app, "wipe_all_clips"), "wipe_all_clips");
        const double total = Ms(Clock::now() - started).count();
        if (answer != std::to_string(clips) || clip_count(app.db()) != 0)
            bench::die("wipe_all_clips answered " + answer + " and left " + std::to_string(clip_count(app.db())));
        std::printf("wipe_all_clips at %d clips, %s (log %.0f MB): %.0f ms\n", clips,
                    settled ? "from a settled file" : "right after another process wrote them",
                    ec ? 0.0 : wal_bytes / 1e6, total);
    }
    runtime.shutdown();
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    using namespace brimel;
    const int clips = argc > 1 ? std::atoi(argv[1]) : 100'000;
    Histories histories(clips);
    delete_one(histories);
    const auto nothing = [](store::DbState&) {};
    with_page_asking(histories, "trim to 500", 500, nothing,
                     [](store::DbState& s) { return store::trim_history(s, 500, std::nullopt).value(); });
    with_page_asking(histories, "wipe", 0, nothing, [](store::DbState& s) { return store::wipe_clips(s).value(); });
    with_page_asking(
        histories, "expiry sweep of every clip", 0,
        [](store::DbState& s) {
            auto db = s.lock_even_if_poisoned();
            check(store::execute(db->get(), "UPDATE clips SET expires_at = 1"), "expire");
        },
        [](store::DbState& s) { return store::delete_expired_clips(s, 2).value(); });
    replace_bundle(histories);
    wipe_command(clips, true);
    wipe_command(clips, false);
    return 0;
}
