// The program's one SQLite connection and the state that serialises every use of it.
#pragma once

#include <sqlite3.h>

#include "util/guarded.hpp"

namespace brimel::store {

// What the settings, vault and snippet commands answer for a poisoned database lock.
inline constexpr const char* kDbLockPoisonedText = "DB lock poisoned";

// The one SQLite connection; closed only when the process's state is torn down (tests).
class Connection {
public:
    explicit Connection(sqlite3* db = nullptr) : db_(db) {}
    Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            close();
            db_ = o.db_;
            o.db_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    sqlite3* get() const { return db_; }
    operator sqlite3*() const { return db_; }

private:
    void close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db_;
};

using DbState = Guarded<Connection>;
using DbGuard = DbState::Guard;

}  // namespace brimel::store
