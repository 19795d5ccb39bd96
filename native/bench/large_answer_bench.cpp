// The memory of one large answer: a history of 100,000 clips of mixed, realistic sizes, then
// get_clips with limit -1 through the dispatcher as the page asks it. The answer is handed to a
// second thread that drops it, as the bridge does on the main thread. Reports the resident size
// before the call, at its peak and a moment after the answer was dropped (MiB), with malloc's own
// figures, the answer's size, how long the call took and how long handing memory back took.
// Arguments: the number of clips (default 100000), of calls (default 3), of task threads
// (default: one per core, as the program has) and the wait before the last reading in ms
// (default 1000).
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_data_folder.hpp"
#include "commands/dispatcher.hpp"
#include "core/app.hpp"
#include "store/sqlite.hpp"
#include "util/heap.hpp"
#include "util/uuid.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

using bench::die;

void check(const Status& st, const char* what) {
    if (!st) die(std::string(what) + ": " + st.error());
}

// A field of /proc/self/status in kB, as MiB.
double status_mib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
bool reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct Reading {
    double rss = 0;
    double heap = 0;    // taken from the system by the arenas
    double in_use = 0;  // allocated and not freed, arenas and mapped blocks
    double free = 0;    // freed and kept in the arenas
    double mapped = 0;  // blocks mapped on their own
};

Reading read_memory() {
    const struct mallinfo2 m = mallinfo2();
    return {status_mib("VmRSS"), m.arena / kMiB, (m.uordblks + m.hblkhd) / kMiB, m.fordblks / kMiB, m.hblkhd / kMiB};
}

void print_reading(const char* when, const Reading& r) {
    std::printf("  %-7s RSS %7.1f MiB | malloc: arenas %7.1f, in use %7.1f, free in arenas %7.1f, mapped %6.1f\n", when,
                r.rss, r.heap, r.in_use, r.free, r.mapped);
}

// The words of the texts: mostly plain, some accented, the odd emoji.
const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "was", "on", "be", "at", "by",
        "this", "have", "from", "or", "one", "had", "not", "but", "what", "all", "were", "when", "we", "there",
        "meeting", "project", "invoice", "address", "deadline", "release", "server", "password", "review",
        "café", "déjà", "élève", "naïve", "straße", "über", "façade", "résumé", "niño", "番号", "привет",
        "\xf0\x9f\x98\x80", "\xf0\x9f\x9a\x80", "schedule", "tomorrow", "customer", "report", "budget", "draft"};
    return list;
}

std::string sentence_words(std::mt19937_64& rng, int count) {
    const auto& w = words();
    std::uniform_int_distribution<size_t> pick(0, w.size() - 1);
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += (i % 17 == 0) ? ".\n" : " ";
        out += w[pick(rng)];
    }
    return out;
}

std::string code_lines(std::mt19937_64& rng, int lines) {
    static const char* kLines[] = {
        "const value = await fetch(\"https://api.example.com/v1/items?page=2\");",
        "\tif (err != nil) {\n\t\treturn fmt.Errorf(\"read %s: %w\", path, err)\n\t}",
        "SELECT id, name FROM users WHERE email = 'a@b.c' ORDER BY created_at DESC;",
        "    for i in range(len(items)):  # walk the list",
        "printf(\"%d\\n\", count);",
        "export PATH=\"$HOME/.local/bin:$PATH\"",
        "{\"key\": \"value\", \"list\": [1, 2, 3]}",
        "git commit -m \"Fix the parser's handling of C:\\\\paths\""};
    std::uniform_int_distribution<size_t> pick(0, std::size(kLines) - 1);
    std::string out;
    for (int i = 0; i < lines; ++i) {
        if (i) out += '\n';
        out += kLines[pick(rng)];
    }
    return out;
}

struct SampleClip {
    std::string content;
    const char* type;
    std::optional<std::string> source_url;
};

// Short notes, links, paragraphs, code and the odd long text, about 300 bytes on average.
SampleClip sample_clip(std::mt19937_64& rng) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    if (kind < 35) return {sentence_words(rng, between(1, 12)), "text", std::nullopt};
    if (kind < 55) {
        std::string url = "https://www.example" + std::to_string(between(1, 500)) + ".com/articles/" +
                          std::to_string(between(1000, 999999)) + "/" + sentence_words(rng, 1) + "?ref=" +
                          std::to_string(between(1, 99999)) + "&utm_source=newsletter";
        return {url, "url", url};
    }
    if (kind < 75) return {sentence_words(rng, between(15, 90)), "text", std::nullopt};
    if (kind < 90) return {code_lines(rng, between(2, 14)), "code", std::nullopt};
    if (kind < 98) return {"jean.dupont" + std::to_string(between(1, 9999)) + "@example.org", "email", std::nullopt};
    return {sentence_words(rng, between(300, 900)), "text", std::nullopt};
}

void fill(sqlite3* db, int clips) {
    std::mt19937_64 rng(20240917);
    static const char* kApps[] = {"Firefox", "Code", "Terminal", "Slack", "LibreOffice Writer", "Thunderbird"};
    static const char* kTags[] = {"[]", "[]", "[]", "[\"work\"]", "[\"todo\",\"later\"]", "[\"code\"]"};
    check(store::exec_batch(db, "INSERT INTO projects (id, name, color, created_at, updated_at) "
                                "VALUES ('work', 'Work', '#6366f1', 1, 1)"),
          "project");
    auto stmt =
        store::Statement::prepare(db,
                                  "INSERT INTO clips (id, content, content_type, project_id, source_app, source_url, "
                                  "tags, is_starred, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!stmt) die("prepare: " + stmt.error());
    const auto started = Clock::now();
    check(store::exec_batch(db, "BEGIN"), "BEGIN");
    const int64_t base_ms = 1'700'000'000'000;
    std::uniform_int_distribution<int> app(0, std::size(kApps) - 1), tag(0, std::size(kTags) - 1), die100(0, 99);
    for (int i = 0; i < clips; ++i) {
        auto clip = sample_clip(rng);
        store::SqlValue project = die100(rng) < 10 ? store::SqlValue(std::string("work")) : store::SqlValue(nullptr);
        store::SqlValue url = clip.source_url ? store::SqlValue(*clip.source_url) : store::SqlValue(nullptr);
        check(stmt->bind_all({new_uuid_v4(), std::move(clip.content), std::string(clip.type), project,
                              std::string(kApps[app(rng)]), url, std::string(kTags[tag(rng)]),
                              int64_t{die100(rng) < 3}, base_ms + int64_t{i} * 1000}),
              "bind");
        check(stmt->run(), "insert");
        sqlite3_reset(stmt->raw());
    }
    check(store::exec_batch(db, "COMMIT"), "COMMIT");
    check(store::exec_batch(db, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    std::fprintf(stderr, "[bench] %d clips written in %.1f s\n", clips,
                 std::chrono::duration<double>(Clock::now() - started).count());
}

// The main thread of the shell: takes each answer from the task pool and drops it there.
class AnswerSink {
public:
    AnswerSink() : thread_([this] { loop(); }) {}
    ~AnswerSink() {
        post(nullptr);
        thread_.join();
    }
    void post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.erase(jobs_.begin());
            }
            if (!job) return;
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> jobs_;
    std::thread thread_;
};

// The program's core, timing the memory release the dispatcher asks for after a large answer.
class TimedApp : public CoreApp {
public:
    using CoreApp::CoreApp;
    void release_freed_memory() override {
        const auto start = Clock::now();
        CoreApp::release_freed_memory();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(mutex_);
        ++releases_;
        last_ms_ = ms;
    }
    // The releases so far and how long the last one took.
    std::pair<int, double> releases() {
        std::lock_guard lock(mutex_);
        return {releases_, last_ms_};
    }

private:
    std::mutex mutex_;
    int releases_ = 0;
    double last_ms_ = 0;
};

struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    size_t bytes = 0;
    size_t listed = 0;
    double ms = 0;
};

// The clips an answer of get_clips lists: each object begins with its id, and a quote inside a
// text is escaped, so no text holds the pattern.
size_t clips_listed(const std::string& answer) {
    size_t n = 0;
    for (size_t at = answer.find("{\"id\":"); at != std::string::npos; at = answer.find("{\"id\":", at + 1)) ++n;
    return n;
}

void one_call(TimedApp& app, AnswerSink& sink, int settle_ms, int clips) {
    const Reading before = read_memory();
    const bool exact_peak = reset_peak();
    double sampled_peak = before.rss;
    Delivered delivered;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            sampled_peak = std::max(sampled_peak, status_mib("VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto asked = Clock::now();
    commands::invoke_handler(app, "get_clips", {{"limit", -1}}, [&](Result<std::string> r) {
        if (!r) die("get_clips: " + r.error());
        sink.post([&, answer = std::move(r)]() mutable {
            const size_t bytes = answer->size();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            const size_t listed = clips_listed(*answer);
            answer = fail("");  // dropped, as the bridge does once the page has its copy
            std::lock_guard lock(delivered.mutex);
            delivered.bytes = bytes;
            delivered.listed = listed;
            delivered.ms = ms;
            delivered.done = true;
            delivered.changed.notify_all();
        });
    });
    {
        std::unique_lock lock(delivered.mutex);
        delivered.changed.wait(lock, [&] { return delivered.done; });
    }
    sampling = false;
    sampler.join();
    // An answer short of the history would time a smaller one.
    if (delivered.listed != static_cast<size_t>(clips))
        die("get_clips listed " + std::to_string(delivered.listed) + " clips, not " + std::to_string(clips));
    const double peak = exact_peak ? status_mib("VmHWM") : sampled_peak;
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    const Reading after = read_memory();

    const auto [releases, release_ms] = app.releases();
    std::printf("answer %.1f MiB (%zu bytes), delivered after %.0f ms; memory released %d times so far, the last in %.1f ms\n",
                delivered.bytes / kMiB, delivered.bytes, delivered.ms, releases, release_ms);
    print_reading("before", before);
    std::printf("  %-7s RSS %7.1f MiB%s\n", "peak", peak, exact_peak ? "" : " (sampled every 2 ms)");
    print_reading("after", after);
}

int run(int clips, int calls, unsigned task_threads, int settle_ms) {
    give_large_blocks_own_mappings();  // as the program does at start
    bench::DataFolder data("large-answer-bench");
    fill(data.connection().get(), clips);
    Runtime runtime(task_threads);
    {
        TimedApp app(std::move(data.connection()), data.folders(), runtime);
        AnswerSink sink;
        std::printf("clips: %d, task threads: %u\n", clips,
                    task_threads ? task_threads : std::max(2u, std::thread::hardware_concurrency()));
        for (int i = 1; i <= calls; ++i) {
            std::printf("call %d: ", i);
            one_call(app, sink, settle_ms, clips);
        }
    }
    runtime.shutdown();
    return 0;
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const int clips = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 3;
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    const int settle_ms = argc > 4 ? std::atoi(argv[4]) : 1000;
    return brimel::run(clips, calls, threads, settle_ms);
}
