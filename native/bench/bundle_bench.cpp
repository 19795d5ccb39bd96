// Bundles of 10,000 clips: export and import, plain and encrypted, and the password key
// derivation alone (it is part of every encrypted export and import); and a bundle of 10,000
// snippets imported again into the vault that holds them, each found as stored already.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_data_folder.hpp"
#include "bundle/bundle_export.hpp"
#include "bundle/bundle_import.hpp"
#include "crypto.hpp"
#include "store/sqlite.hpp"
#include "util/base64.hpp"

namespace brimel {
namespace {

// The benchmarks over bundles fill a database in a temporary data folder first and time only what
// stands in their state loop. Exports go through exported(), whose base64 decoding is part of the
// time; imports make their archive once, ahead of the loop. Plain and encrypted runs share one
// body and differ only in the optional password handed down. The bundle calls inside the loops are
// checked for failure and for the expected count, so a short run ends the program instead of
// giving a flattering time.
constexpr int kClips = 10'000;
const std::string kPassword = "correct horse battery staple";

// One transaction holds all the inserts, which spares a commit for each row. The content varies
// with the index: clip 27 is "Clip 27: " and 180 times "b", as 27 % 26 is 1.
void fill(sqlite3* db) {
    if (!store::exec_batch(db, "BEGIN")) bench::die("begin");
    for (int i = 0; i < kClips; ++i) {
        const std::string content = "Clip " + std::to_string(i) + ": " + std::string(180, 'a' + i % 26);
        if (!store::execute(
                db,
                "INSERT INTO clips (id, content, content_type, tags, created_at) VALUES (?1, ?2, 'text', '[\"work\"]', ?3)",
                {"clip-" + std::to_string(i), content, int64_t{1'700'000'000'000} + i}))
            bench::die("insert");
    }
    if (!store::exec_batch(db, "COMMIT")) bench::die("commit");
}

// Answers the archive's raw bytes, the form import_bundle takes. No password means a plain bundle.
// The database must hold exactly kClips clips.
std::vector<uint8_t> exported(sqlite3* db, std::optional<std::string> password) {
    bundle::BundleExportOptions options;
    options.password = std::move(password);
    auto result = bundle::export_bundle(db, options);
    if (!result) bench::die("export: " + result.error());
    // An export short of the history would time a smaller one.
    if (result->manifest.counts.clips != kClips)
        bench::die("the export holds " + std::to_string(result->manifest.counts.clips) + " clips");
    return base64_decode(result->data_base64).value();
}

// One filled database serves all iterations, since exporting leaves the clips in place for the
// next.
void export_bundle(benchmark::State& state, std::optional<std::string> password) {
    bench::DataFolder folder("bundle-export");
    sqlite3* db = folder.connection().get();
    fill(db);
    for (auto _ : state) benchmark::DoNotOptimize(exported(db, password));
}

void import_bundle(benchmark::State& state, std::optional<std::string> password) {
    bench::DataFolder source("bundle-source");
    fill(source.connection().get());
    const auto archive = exported(source.connection().get(), password);
    // A database of its own, without the source's clips, so that the import has to insert them
    // all.
    bench::DataFolder target("bundle-target");
    sqlite3* db = target.connection().get();
    for (auto _ : state) {
        // Clips left from the round before would be met again by the Skip import, and the count
        // below would fall short of kClips. Emptying the table is kept out of the time.
        state.PauseTiming();
        if (!store::exec_batch(db, "DELETE FROM clips")) bench::die("clear");
        state.ResumeTiming();
        auto result = bundle::import_bundle(db, archive, bundle::MergeStrategy::Skip, password);
        if (!result || result->merged.clips_imported != kClips) bench::die("import");
    }
}

constexpr int kSnippets = 10'000;

// Snippets of one folder with their own titles, as a large text-expander import leaves them.
void fill_vault(sqlite3* db) {
    if (!store::exec_batch(db, "BEGIN")) bench::die("begin");
    for (int i = 0; i < kSnippets; ++i) {
        // The number at the end keeps the contents distinct: snippets 0 and 26 both start with 200
        // times "a" but end in "0" and "26".
        if (!store::execute(db,
                            "INSERT INTO vault_items (title, content, folder, type, created_at, updated_at) "
                            "VALUES (?1, ?2, 'General', 'snippet', 1, 1)",
                            {"Snippet " + std::to_string(i), std::string(200, 'a' + i % 26) + std::to_string(i)}))
            bench::die("insert");
    }
    if (!store::exec_batch(db, "COMMIT")) bench::die("commit");
}

void BM_ImportSnippetsStoredAlready(benchmark::State& state) {
    bench::DataFolder folder("bundle-snippets");
    sqlite3* db = folder.connection().get();
    fill_vault(db);
    bundle::BundleExportOptions options;
    // Called directly, as exported() would stop the bench: this database holds snippets and no
    // clips.
    auto result = bundle::export_bundle(db, options);
    if (!result) bench::die("export: " + result.error());
    const auto archive = base64_decode(result->data_base64).value();
    // Nothing is cleared between rounds: the vault that was exported is also the target, so each
    // round must skip all kSnippets items. A short archive would fail this check too.
    for (auto _ : state) {
        auto merged = bundle::import_bundle(db, archive, bundle::MergeStrategy::Skip, std::nullopt);
        if (!merged || merged->merged.vault_items_skipped != kSnippets) bench::die("import");
    }
}

void BM_ExportPlain(benchmark::State& state) { export_bundle(state, std::nullopt); }
void BM_ExportEncrypted(benchmark::State& state) { export_bundle(state, kPassword); }
void BM_ImportPlain(benchmark::State& state) { import_bundle(state, std::nullopt); }
void BM_ImportEncrypted(benchmark::State& state) { import_bundle(state, kPassword); }
void BM_KeyDerivation(benchmark::State& state) {
    // Made once outside the loop, so only the derivation is timed, with the same input each round.
    const std::string salt = generate_salt();
    for (auto _ : state) benchmark::DoNotOptimize(derive_password_key(kPassword, salt));
}

// A fixed count spares the library's trial runs to find one, which would each repeat the costly
// filling ahead of the loop.
BENCHMARK(BM_ExportPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportEncrypted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportEncrypted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportSnippetsStoredAlready)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace brimel

// Stands outside the namespaces because it defines the program's main, which runs the benchmarks
// registered above.
BENCHMARK_MAIN();
