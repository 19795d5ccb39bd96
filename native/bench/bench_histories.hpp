// What the benchmarks over a large history share: a history of ordinary copies made once, and a
// copy of it for each measurement, so that none sees what another deleted.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "bench_data_folder.hpp"
#include "store/clip_store.hpp"
#include "store/sqlite.hpp"

namespace brimel::bench {

inline void check(const Status& st, const std::string& what) {
    if (!st) die(what + ": " + st.error());
}

template <class T>
T must(Result<T> result, const std::string& what) {
    if (!result) die(what + ": " + result.error());
    return std::move(*result);
}

// Texts of ten to forty words from a small vocabulary, tagged now and then: ordinary copies, one
// second apart, oldest first.
inline void fill_history(sqlite3* db, int clips) {
    static const char* kWords[] = {"invoice", "meeting", "harbour", "crane",  "pallet", "schedule", "report",
                                   "budget",  "deploy",  "branch",  "review", "ticket", "client",   "address",
                                   "monday",  "friday",  "lunch",   "draft",  "final",  "notes"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> word(0, std::size(kWords) - 1), length(10, 40);
    auto writer = must(store::ClipWriter::prepare(db, store::OnConflict::fail), "prepare");
    check(store::exec_batch(db, "BEGIN"), "begin");
    for (int i = 0; i < clips; ++i) {
        store::ClipRow row;
        row.id = "clip-" + std::to_string(i);
        for (int w = length(rng); w > 0; --w) row.content += std::string(row.content.empty() ? "" : " ") + kWords[word(rng)];
        row.content += " #" + std::to_string(i);
        row.content_type = "text";
        row.tags = i % 7 == 0 ? "[\"work\"]" : "[]";
        row.created_at = 1'700'000'000'000 + int64_t{i} * 1000;
        must(writer.insert(row), "insert");
    }
    check(store::exec_batch(db, "COMMIT"), "commit");
    check(store::exec_batch(db, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

class Histories {
public:
    explicit Histories(int clips) : clips_(clips), source_("scale-source") {
        const auto started = std::chrono::steady_clock::now();
        fill_history(source_.connection().get(), clips);
        std::printf("built %d clips in %.1f s\n", clips,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        source_file_ = source_.folders().app_data() / "brimel.db";
    }
    // A database of its own holding the filled history, opened as the program opens it.
    std::unique_ptr<store::DbState> fresh(DataFolder& folder) {
        const std::filesystem::path target = folder.folders().app_data() / "brimel.db";
        folder.connection() = store::Connection();
        for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(target.string() + suffix);
        std::filesystem::copy_file(source_file_, target, std::filesystem::copy_options::overwrite_existing);
        auto conn = store::init_database_at(target);
        if (!conn) die(conn.error());
        return std::make_unique<store::DbState>(std::move(*conn));
    }
    int clips() const { return clips_; }
    sqlite3* source() { return source_.connection().get(); }

private:
    int clips_;
    DataFolder source_;
    std::filesystem::path source_file_;
};

}  // namespace brimel::bench
