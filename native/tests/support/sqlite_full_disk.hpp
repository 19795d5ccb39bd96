// A disk that fills up on demand, for SQLite. A VFS that hands every call to the system's default
// one is made the default itself when a suite that uses it starts, so that every connection the
// suite opens goes through it. While a SqliteFullDisk lives, each write to a database, its journal
// or its write-ahead log answers SQLITE_FULL without writing, as the default VFS answers when the
// system says ENOSPC; reads, syncs and everything else go on as before.
//
//   auto app = FakeApp::create();
//   {
//       test::SqliteFullDisk full;
//       execute(db, "INSERT ...");   // "database or disk is full"
//       full.refused_writes();       // how many writes were refused
//   }
//   execute(db, "INSERT ...");       // written
#pragma once

#include <cstddef>

namespace brimel::test {

class SqliteFullDisk {
public:
    SqliteFullDisk();
    ~SqliteFullDisk();
    SqliteFullDisk(const SqliteFullDisk&) = delete;
    SqliteFullDisk& operator=(const SqliteFullDisk&) = delete;

    // Writes refused since this one was made.
    size_t refused_writes() const;

private:
    size_t refused_before_;
};

}  // namespace brimel::test
