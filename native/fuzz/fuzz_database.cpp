/*
 * Makes in-memory databases cheaply: the migrations run once into a template, and each call copies
 * its pages into a new connection. A failed step aborts the process, since no target could run
 * without a database.
 */
#include "fuzz_database.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/database.hpp"
#include "store/match_scores.hpp"

namespace brimel::fuzz {
namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "[fuzz] %s\n", what.c_str());
    std::abort();
}

// Migrated once per process, in a file of its own, then read into memory and the file removed.
sqlite3* template_database() {
    // The static initializer runs on the first call only. The template connection stays open for
    // the life of the process as the source of later copies.
    static sqlite3* db = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("brimel-fuzz-" + std::to_string(getpid()));
        auto conn = store::init_database_at(folder / "template.db");
        if (!conn) die("template database: " + conn.error());
        sqlite3* memory = nullptr;
        if (sqlite3_open(":memory:", &memory) != SQLITE_OK) die("in-memory database");
        sqlite3_backup* copy = sqlite3_backup_init(memory, "main", conn->get(), "main");
        if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE) die("template copy");
        sqlite3_backup_finish(copy);
        // The backup is finished before this because it still uses the file's connection, which is
        // let go before the folder is removed.
        conn = store::Connection{};
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return memory;
    }();
    return db;
}

}  // namespace

store::Connection fresh_database() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) die("in-memory database");
    sqlite3_backup* copy = sqlite3_backup_init(db, "main", template_database(), "main");
    // A step of -1 copies all pages at once, so any answer but SQLITE_DONE is a failure.
    if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE) die("database copy");
    sqlite3_backup_finish(copy);
    // Connection settings and functions are not part of the copy.
    if (sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA recursive_triggers=ON;", nullptr, nullptr, nullptr) != SQLITE_OK)
        die("pragmas");
    if (!store::register_match_scores(db)) die("ranking function");
    return store::Connection{db};
}

}  // namespace brimel::fuzz
