// The history at the size users reach (100,000 clips): deleting one clip, the trim after a lower
// history_limit with a page that keeps asking for the list meanwhile, wiping everything, and a
// "replace" bundle import of 10,000 clips into such a history. Then the wipe as the page asks for
// it, through the command: from a settled file, and right after another connection wrote the
// whole history (its write-ahead log still holding every page). Prints one line per figure; a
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

// The wipe as the page calls it. With `written_just_before`, the history is written by a
// connection of its own into an empty file, which stays open with its log unsaved, as another
// process's would, before the program's connection opens the file.
void wipe_command(Histories& histories, bool written_just_before) {
    bench::DataFolder folder("scale-wipe");
    store::Connection writer, connection;
    if (written_just_before) {
        const std::filesystem::path file = folder.folders().app_data() / "brimel.db";
        writer = std::move(folder.connection());
        sqlite3_wal_autocheckpoint(writer.get(), 0);
        bench::fill_history(writer.get(), histories.clips(), /*settle=*/false);
        connection = must(store::init_database_at(file), "open");
    } else {
        connection = histories.fresh_connection(folder);
    }
    const auto wal_mb = [&] {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(folder.folders().app_data() / "brimel.db-wal", ec);
        return ec ? 0.0 : bytes / 1e6;
    };
    const double wal_before = wal_mb();
    Runtime runtime;
    {
        CoreApp app(std::move(connection), folder.folders(), runtime);
        const auto started = Clock::now();
        const std::string answer = must(bench::call(app, "wipe_all_clips"), "wipe_all_clips");
        const double total = Ms(Clock::now() - started).count();
        if (answer != std::to_string(histories.clips()) || clip_count(app.db()) != 0)
            bench::die("wipe_all_clips answered " + answer + " and left " + std::to_string(clip_count(app.db())));
        std::printf("wipe_all_clips at %d clips, %s (log %.0f MB): %.0f ms\n", histories.clips(),
                    written_just_before ? "right after another connection wrote them" : "from a settled file",
                    wal_before, total);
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
    wipe_command(histories, false);
    wipe_command(histories, true);
    return 0;
}
