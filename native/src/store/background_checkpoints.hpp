// While a bulk deletion runs, the write-ahead log is copied into the database file by a thread of
// its own, through a connection of its own. The copy and its sync were the longest holds of the
// program's lock on a busy disk, and a checkpoint needs no such lock: SQLite runs it beside the
// writer, up to what the readers still see.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace brimel::store {

class BackgroundCheckpoints {
public:
    // Opens the file the connection `main` holds; an in-memory database has none, and then
    // nothing runs (running() is false): the connection's own checkpoints go on as before.
    explicit BackgroundCheckpoints(sqlite3* main);
    // Stops the thread, then copies what is left, syncing the log and the file.
    ~BackgroundCheckpoints();
    BackgroundCheckpoints(const BackgroundCheckpoints&) = delete;
    BackgroundCheckpoints& operator=(const BackgroundCheckpoints&) = delete;

    bool running() const { return side_ != nullptr; }

private:
    void run(std::stop_token stop);
    void checkpoint();

    sqlite3* side_ = nullptr;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace brimel::store
