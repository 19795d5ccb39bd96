#include "store/background_checkpoints.hpp"

#include <chrono>
#include <cstdio>

#include "store/sqlite.hpp"

namespace brimel::store {

namespace {

// About what the connection's own checkpoints do at their usual bound of 1,000 pages, during a
// deletion that fast.
constexpr auto kPeriod = std::chrono::milliseconds(50);

}  // namespace

BackgroundCheckpoints::BackgroundCheckpoints(sqlite3* main) {
    const char* file = sqlite3_db_filename(main, "main");
    if (!file || !*file) return;
    if (sqlite3_open_v2(file, &side_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "[store] a connection for the checkpoints could not be opened: %s\n",
                     side_ ? sqlite3_errmsg(side_) : "out of memory");
        sqlite3_close(side_);
        side_ = nullptr;
        return;
    }
    // Until it first reads the file, a connection does not know it is in WAL mode, and its
    // checkpoints do nothing.
    if (auto mode = query_single_value<std::string>(side_, "PRAGMA journal_mode"); !mode || *mode != "wal") {
        std::fprintf(stderr, "[store] the connection for the checkpoints does not see the log: %s\n",
                     mode ? mode->c_str() : mode.error().c_str());
        sqlite3_close(side_);
        side_ = nullptr;
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

BackgroundCheckpoints::~BackgroundCheckpoints() {
    if (!side_) return;
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    checkpoint();
    sqlite3_close(side_);
}

void BackgroundCheckpoints::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, stop, kPeriod, [] { return false; })) {
        if (stop.stop_requested()) return;
        checkpoint();
    }
}

// Passive: it never waits for the writer or a reader, and copies what they leave it.
void BackgroundCheckpoints::checkpoint() {
    const int rc = sqlite3_wal_checkpoint_v2(side_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        std::fprintf(stderr, "[store] checkpoint during a bulk deletion failed: %s\n", sqlite_error_text(side_).c_str());
}

}  // namespace brimel::store
