// Counts what SQLite asks of the disk: a VFS over the default one, made the default before any
// database opens, that counts the syncs and the page-sized writes of every file it opens.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "bench_data_folder.hpp"

namespace brimel::bench {

// SQLite's file traffic is routed through a thin layer. install() copies the default VFS and
// replaces only its open, so path and delete calls still reach the original functions. open() lets
// the inner VFS open the file behind a small header, then gives that header a table of forwarding
// methods, through which later calls on the file pass. The write and sync entries add to two
// process-wide totals that now() reads. Nothing resets them, so one measurement is the difference
// between two readings.
struct DiskWrites {
    int64_t syncs = 0;
    int64_t page_writes = 0;
};

class DiskWriteCounter {
public:
    // Registers the counting VFS as the default; call once, before the first database opens.
    static void install() {
        // A second pass would find the counting VFS itself as the default, and open() would then
        // call itself without end.
        static bool done = false;
        if (done) return;
        done = true;
        inner_ = sqlite3_vfs_find(nullptr);
        if (!inner_) die("no default VFS");
        // Static because SQLite keeps the pointer it is given. The copy also carries over the
        // inner VFS's limits and private data.
        static sqlite3_vfs vfs = *inner_;
        vfs.zName = "bench-counting";
        // SQLite allocates this many bytes per file before it calls xOpen, so the size must cover
        // the header and the inner file behind it.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + inner_->szOsFile;
        vfs.xOpen = open;
        if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) die("the counting VFS could not be registered");
    }
    // The two totals are loaded one after the other; a write or sync running meanwhile may show in
    // only one of them.
    static DiskWrites now() { return {syncs_.load(), page_writes_.load()}; }

private:
    // The inner file lies right after this header.
    struct File {
        // Must stay the first member: SQLite hands back a pointer to it, which inner() casts to
        // the whole File.
        sqlite3_file base;
        sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
        auto* mine = reinterpret_cast<File*>(file);
        // SQLite calls xClose after a failed open when the methods are set. Null here means a
        // failure returned below leaves it nothing to close.
        mine->base.pMethods = nullptr;
        const int rc = inner_->xOpen(inner_, name, mine->inner(), flags, out_flags);
        if (rc != SQLITE_OK || !mine->inner()->pMethods) return rc;
        // One table, built at the first successful open, serves all files: its functions capture
        // nothing and find the file through their argument.
        static sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            // Version 3 tells SQLite that the shared-memory entries, which WAL uses, and the fetch
            // entries are present. They forward without a null check, so the inner file must offer
            // them too.
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
                return inner(f)->pMethods->xRead(inner(f), b, n, at);
            };
            // Counted by call and before the outcome is known: a 4096-byte page adds one, a
            // 24-byte frame header adds nothing, and a failed write still counts.
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
                // A WAL frame's header is written apart from its page: only whole pages count.
                if (n >= 512) ++page_writes_;
                return inner(f)->pMethods->xWrite(inner(f), b, n, at);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); };
            // Syncs of the database and of its log add up alike, whatever the flags ask for.
            m.xSync = [](sqlite3_file* f, int flags) {
                ++syncs_;
                return inner(f)->pMethods->xSync(inner(f), flags);
            };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); };
            m.xLock = [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); };
            m.xUnlock = [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return inner(f)->pMethods->xFileControl(inner(f), op, arg);
            };
            // SQLite decides on padding and syncs partly from this answer and the next, so passing
            // on the inner ones keeps the counts true to the inner VFS.
            m.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
            };
            // The WAL index is changed through this mapped memory, not through xWrite, so those
            // changes are not in the totals.
            m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int del) { return inner(f)->pMethods->xShmUnmap(inner(f), del); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return inner(f)->pMethods->xFetch(inner(f), at, n, out);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
                return inner(f)->pMethods->xUnfetch(inner(f), at, p);
            };
            return m;
        }();
        mine->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static inline sqlite3_vfs* inner_ = nullptr;
    // Atomic because connections on several threads may write and sync at once.
    static inline std::atomic<int64_t> syncs_ = 0;
    static inline std::atomic<int64_t> page_writes_ = 0;
};

}  // namespace brimel::bench
