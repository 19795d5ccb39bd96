// One clipboard watcher pass, without its pause: a new 100 KB text, and a new 4K (3840×2160)
// screenshot, each captured into a history already at its limit of 500 clips; and a pass over a
// screenshot already captured. Reports the median and 95th percentile of single passes, in
// milliseconds; clipboard set-up between passes is not timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "clipboard/watcher.hpp"
#include "core/app.hpp"
#include "platform/fake/fixed_foreground_app.hpp"
#include "platform/fake/memory_clipboard.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secrets_store.hpp"
#include "store/database.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTextBytes = 100 * 1024;
constexpr uint32_t kScreenWidth = 3840;
constexpr uint32_t kScreenHeight = 2160;
constexpr int kHistoryClips = 500;

void check(bool ok, const char* what, const std::string& detail = "") {
    if (!ok) {
        std::fprintf(stderr, "[bench] %s %s\n", what, detail.c_str());
        std::exit(1);
    }
}

// A core on a temporary data folder with an in-memory clipboard, an editor in front and the
// follow-up tasks that do nothing.
struct Fixture {
    fs::path dir;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<CoreApp> app;
    std::shared_ptr<platform::MemoryClipboard> clipboard = std::make_shared<platform::MemoryClipboard>();

    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "brimel-watcher-bench-XXXXXX").string();
        check(mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
        dir = tmpl;
        platform::KnownFolders folders;
        folders.roaming_data = dir / "data";
        folders.local_data = dir / "local";
        folders.home = dir / "home";
        folders.temp = dir / "tmp";
        auto conn = store::init_database_at(folders.app_data() / "brimel.db");
        check(conn.has_value(), "init_database_at", conn ? "" : conn.error());
        sqlite3* db = conn->get();
        // A history at its limit, so every pass also trims one clip.
        check(store::exec_batch(db, "BEGIN").has_value(), "BEGIN");
        for (int i = 0; i < kHistoryClips; ++i) {
            auto r = store::execute(
                db, "INSERT INTO clips (id, content, content_type, created_at) VALUES (?1, ?2, 'text', ?3)",
                {"old-" + std::to_string(i), "an older clip number " + std::to_string(i),
                 int64_t{1'700'000'000'000} + i});
            check(r.has_value(), "insert", r ? "" : r.error());
        }
        check(store::exec_batch(db, "COMMIT").has_value(), "COMMIT");

        runtime = std::make_unique<Runtime>();
        app = std::make_unique<CoreApp>(std::move(*conn), std::move(folders), *runtime);
        app->set_clipboard(clipboard);
        app->set_secrets_store(std::make_shared<secrets::MemorySecretsStore>());
        auto front = std::make_shared<platform::FixedForegroundApp>();
        front->bring_to_front("/usr/bin/gedit");
        app->set_foreground_app(front);
    }
    ~Fixture() {
        runtime->shutdown();
        app.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path images() const { return app->folders().app_data() / "brimel" / "images"; }
};

// Prose of short lower-case words with punctuation and line breaks: a plain "text" clip.
std::string make_text(uint64_t seed) {
    static const char* kWords[] = {"the", "clipboard", "keeps", "every", "copy", "while", "notes", "grow", "into",
                                   "long", "reports", "about", "meetings", "budgets", "travel", "plans", "and",
                                   "small", "details", "worth", "keeping"};
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1), sentence(6, 18);
    std::string text;
    text.reserve(kTextBytes + 64);
    while (text.size() < kTextBytes) {
        for (size_t n = sentence(rng); n > 0; --n) {
            text += kWords[word(rng)];
            text += n > 1 ? " " : ". ";
        }
        if (rng() % 6 == 0) text += "\n";
    }
    text.resize(kTextBytes);
    return text;
}

// A desktop-like picture: flat background, window frames with title bars, lines of glyph-like
// marks, and a photo-like gradient with grain. `variant` moves the glyphs so that each pass sees
// a different picture.
platform::ClipboardImage make_screenshot(uint32_t variant) {
    platform::ClipboardImage image{kScreenWidth, kScreenHeight,
                                   std::vector<uint8_t>(size_t{kScreenWidth} * kScreenHeight * 4)};
    auto put = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &image.rgba[(size_t{y} * kScreenWidth + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) put(x, y, r, g, b);
    };
    fill(0, 0, kScreenWidth, kScreenHeight, 38, 52, 71);
    fill(0, kScreenHeight - 48, kScreenWidth, kScreenHeight, 20, 24, 30);  // task bar
    std::mt19937 rng(7 + variant);
    struct Window { uint32_t x0, y0, x1, y1; };
    const Window windows[] = {{80, 60, 2000, 1500}, {1700, 300, 3700, 2000}, {300, 1300, 1500, 2050}};
    for (const auto& w : windows) {
        fill(w.x0, w.y0, w.x1, w.y1, 250, 250, 250);
        fill(w.x0, w.y0, w.x1, w.y0 + 36, 225, 228, 232);
        // Lines of text: 8 x 14 cells, each mark a random pattern of dark strokes.
        for (uint32_t y = w.y0 + 60; y + 14 < w.y1 - 20; y += 22) {
            uint32_t line_end = w.x1 - 40 - rng() % 400;
            for (uint32_t x = w.x0 + 24; x + 8 < line_end; x += 9) {
                if (rng() % 7 == 0) continue;  // a space
                uint32_t pattern = rng();
                for (uint32_t gy = 0; gy < 14; ++gy)
                    for (uint32_t gx = 0; gx < 8; ++gx)
                        if ((pattern >> ((gy * 3 + gx) % 31)) & 1 && gy % 3 != 2) put(x + gx, y + gy, 40, 40, 48);
            }
        }
    }
    // A photo in the second window: a smooth gradient with grain.
    for (uint32_t y = 500; y < 1300; ++y)
        for (uint32_t x = 1900; x < 3000; ++x) {
            const int grain = static_cast<int>(rng() % 9) - 4;
            put(x, y, static_cast<uint8_t>(std::clamp(int((x - 1900) / 5) + grain, 0, 255)),
                static_cast<uint8_t>(std::clamp(int((y - 500) / 4) + grain, 0, 255)),
                static_cast<uint8_t>(std::clamp(160 + grain, 0, 255)));
        }
    return image;
}

void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(q * ms.size())) - 1)]; };
    state.counters["median_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

int64_t clip_count(CoreApp& app) {
    auto db = app.db().lock_even_if_poisoned();
    return store::query_single_value<int64_t>(db->get(), "SELECT COUNT(*) FROM clips").value_or(-1);
}

// Two different texts in turn: each is new to the watcher, since it remembers only the last one.
void BM_WatchPassText100KB(benchmark::State& state) {
    Fixture fx;
    const std::string texts[] = {make_text(1), make_text(2)};
    clipboard::WatcherState watcher;
    std::vector<double> ms;
    size_t turn = 0;
    const int64_t before = clip_count(*fx.app);
    for (auto _ : state) {
        fx.clipboard->put_text(texts[turn++ % 2]);
        const auto t0 = std::chrono::steady_clock::now();
        clipboard::watch_pass(*fx.app, watcher);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    check(clip_count(*fx.app) == before, "the history should stay at its limit");
    report(state, ms);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
}

// Images of one size share their key, so the watcher's memory is cleared before each pass (as a
// text copied in between would); each pass also sees a different picture. The written files are
// removed between passes.
void BM_WatchPassScreenshot4K(benchmark::State& state) {
    Fixture fx;
    const platform::ClipboardImage shots[] = {make_screenshot(1), make_screenshot(2)};
    clipboard::WatcherState watcher;
    std::vector<double> ms;
    uint64_t png_bytes = 0;
    size_t turn = 0;
    for (auto _ : state) {
        watcher.last_seen.reset();
        fx.clipboard->put_image(shots[turn++ % 2]);
        const auto t0 = std::chrono::steady_clock::now();
        clipboard::watch_pass(*fx.app, watcher);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);

        check(watcher.last_seen.has_value(), "the screenshot was not captured");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fx.images(), error)) {
            png_bytes = entry.file_size();
            fs::remove(entry.path(), error);
        }
    }
    report(state, ms);
    state.counters["png_kb"] = static_cast<double>(png_bytes) / 1024;
}

// A screenshot captured once and left on the clipboard, pass after pass: with changes counted
// (argument 1) a pass reads nothing; without (0) each reads the picture again and compares it.
void BM_WatchPassUnchangedScreenshot4K(benchmark::State& state) {
    Fixture fx;
    fx.clipboard->set_counts_changes(state.range(0) != 0);
    fx.clipboard->put_image(make_screenshot(1));
    clipboard::WatcherState watcher;
    clipboard::watch_pass(*fx.app, watcher);
    check(watcher.last_seen.has_value(), "the screenshot was not captured");
    const int reads = fx.clipboard->reads();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        clipboard::watch_pass(*fx.app, watcher);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    report(state, ms);
    state.counters["reads_per_pass"] =
        static_cast<double>(fx.clipboard->reads() - reads) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_WatchPassText100KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_WatchPassScreenshot4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_WatchPassUnchangedScreenshot4K)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Arg(0)
    ->Arg(1);

}  // namespace
}  // namespace brimel

BENCHMARK_MAIN();
