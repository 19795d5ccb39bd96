// A large text-expander import beside the rest of the program: a synthetic match file (80,000
// short matches in just under the largest file accepted, 4 MiB) imported through the dispatcher
// into a history of clips, while one thread asks `get_stats` every 100 ms and another takes the
// database lock every millisecond, as the clipboard watcher and the page's commands would.
// Reports the import's total time; the prober's longest wait for the lock (about the longest
// single hold by the import, give or take the probe interval, or longer when the import takes the
// lock again before a woken waiter gets it); the longest answer of `get_stats`, beside its idle
// time; and SQLite's automatic checkpoints, which run inside a hold. Arguments: the number of
// matches (default 80000), the file's size in bytes (default: the bound), the number of clips in
// the history (default 20000) and of runs, each on a fresh vault (default 1).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_commands.hpp"
#include "bench_data_folder.hpp"
#include "bundle/espanso_import.hpp"
#include "core/app.hpp"
#include "runtime/runtime.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;
using bench::call;
using bench::die;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

const char* const kWords[] = {"Bonjour", "merci", "cordialement", "adresse", "rendez-vous", "facture", "projet",
                              "réunion", "demain", "équipe", "client", "livraison", "numéro", "signature"};

// Mostly plain matches, with labels, trigger lists, multi-line texts, dynamic ones and the odd
// repeated trigger, written compactly and padded with words so that the file ends just short of
// `bytes`.
std::string match_file(int matches, size_t bytes) {
    std::string out = "matches:\n";
    out.reserve(bytes + 4096);
    for (int i = 0; i < matches; ++i) {
        const int kind = i % 20;
        const std::string trigger = ":s" + std::to_string(kind == 19 ? i / 2 : i);  // a few repeat earlier ones
        std::string text = kWords[i % std::size(kWords)];
        const size_t target = bytes / static_cast<size_t>(matches) * static_cast<size_t>(i + 1);
        std::string head = kind == 3 ? "- {triggers: [\"" + trigger + "\", \"" + trigger + "b\"]"
                                     : "- {trigger: \"" + trigger + "\"";
        if (kind == 5) head += ", label: \"Modèle " + std::to_string(i) + "\"";
        if (kind == 7) head += ", vars: [{name: d, type: date, params: {format: \"%d/%m\"}}]";
        const size_t fixed = out.size() + head.size() + 16;
        for (size_t w = 1; fixed + text.size() + 16 < target; ++w)
            text += (kind == 11 && w % 6 == 0 ? "\\n" : " ") + std::string(kWords[(i + w) % std::size(kWords)]);
        out += head + ", replace: \"" + text + "\"}\n";
    }
    if (out.size() > bytes) die("the file came out larger than asked: " + std::to_string(out.size()));
    return out;
}

void fill_history(sqlite3* db, int clips) {
    if (!store::exec_batch(db, "BEGIN")) die("BEGIN");
    auto insert = store::Statement::prepare(
        db, "INSERT INTO clips (id, content, content_type, tags, created_at) VALUES (?1, ?2, 'text', '[]', ?3)");
    if (!insert) die("prepare: " + insert.error());
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (int i = 0; i < clips; ++i) {
        sqlite3_reset(insert->raw());
        if (!insert->bind_all({"clip-" + std::to_string(i), "Clip " + std::to_string(i) + " " + kWords[i % 14],
                               now - int64_t{i} * 60'000}) ||
            !insert->run())
            die("insert clip");
    }
    if (!store::exec_batch(db, "COMMIT")) die("COMMIT");
}

struct Waits {
    std::vector<double> ms;
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    size_t over(double limit) const { return std::count_if(ms.begin(), ms.end(), [&](double v) { return v > limit; }); }
    double median() {
        if (ms.empty()) return 0;
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        return ms[ms.size() / 2];
    }
};

// Runs `once` every `period` until told to stop, collecting how long each took.
class Repeater {
public:
    template <class F>
    Repeater(std::chrono::microseconds period, F once)
        : thread_([this, period, once] {
              while (!stop_) {
                  const auto start = Clock::now();
                  once();
                  waits_.ms.push_back(ms_since(start));
                  std::this_thread::sleep_until(start + period);
              }
          }) {}
    Waits finish() {
        stop_ = true;
        thread_.join();
        return waits_;
    }

private:
    std::atomic<bool> stop_{false};
    Waits waits_;
    std::thread thread_;
};

// SQLite's own automatic checkpoint (at 1000 frames of write-ahead log, run inside the commit that
// reaches them), timed: it is the longest part of a batch's hold.
struct Checkpoints {
    std::atomic<int> count{0};
    std::atomic<double> longest_ms{0};

    static int hook(void* self, sqlite3* db, const char* name, int frames) {
        if (frames < 1000) return SQLITE_OK;
        auto& me = *static_cast<Checkpoints*>(self);
        const auto start = Clock::now();
        sqlite3_wal_checkpoint(db, name);
        const double ms = ms_since(start);
        ++me.count;
        if (ms > me.longest_ms) me.longest_ms = ms;
        return SQLITE_OK;
    }
};

void run_once(int matches, const std::string& file, int clips) {
    bench::DataFolder data("espanso-bench");
    fill_history(data.connection().get(), clips);
    Checkpoints checkpoints;
    sqlite3_wal_hook(data.connection().get(), &Checkpoints::hook, &checkpoints);
    Runtime runtime;
    {
        CoreApp app(std::move(data.connection()), data.folders(), runtime);
        Waits idle;
        for (int i = 0; i < 10; ++i) {
            const auto start = Clock::now();
            if (!call(app, "get_stats", SortedJson::object())) die("get_stats");
            idle.ms.push_back(ms_since(start));
        }

        Repeater stats(std::chrono::milliseconds(100), [&] {
            if (!call(app, "get_stats", SortedJson::object())) die("get_stats");
        });
        Repeater prober(std::chrono::milliseconds(1), [&] {
            if (!app.db().lock()) die("poisoned");
        });
        const auto start = Clock::now();
        const auto answer = call(app, "import_espanso_yaml", {{"yamlContent", file}, {"folder", "Espanso"}});
        const double total_ms = ms_since(start);
        Waits lock_waits = prober.finish();
        Waits stats_waits = stats.finish();
        if (!answer) die("import: " + answer.error());
        const auto rows = store::query_single_value<int64_t>(app.db().lock_even_if_poisoned()->get(),
                                                             "SELECT COUNT(*) FROM vault_items");
        // A few triggers repeat earlier ones; every other match must be in the vault.
        if (!rows || *rows < matches - matches / 20) die("the vault holds " + std::to_string(rows.value_or(-1)) + " rows");

        std::printf("import of %d matches (%.2f MiB): %.0f ms, %lld rows; answer %.120s...\n", matches,
                    file.size() / 1048576.0, total_ms, static_cast<long long>(*rows), answer->c_str());
        std::printf("  lock prober (every 1 ms): %zu probes, longest wait %.1f ms, %zu waits over 10 ms, %zu over 100 ms\n",
                    lock_waits.ms.size(), lock_waits.max(), lock_waits.over(10), lock_waits.over(100));
        std::printf("  get_stats (every 100 ms): %zu calls, longest %.1f ms, median %.1f ms, %zu over 100 ms; idle median %.1f ms\n",
                    stats_waits.ms.size(), stats_waits.max(), stats_waits.median(), stats_waits.over(100), idle.median());
        std::printf("  automatic checkpoints: %d, the longest %.1f ms\n", checkpoints.count.load(),
                    checkpoints.longest_ms.load());
    }
    runtime.shutdown();
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::atoi(argv[1]) : 80'000;
    const size_t bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : brimel::bundle::kEspansoMaxTextBytes;
    const int clips = argc > 3 ? std::atoi(argv[3]) : 20'000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 1;
    const std::string file = brimel::match_file(matches, bytes);
    for (int i = 0; i < runs; ++i) brimel::run_once(matches, file, clips);
    return 0;
}
