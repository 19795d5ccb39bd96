/*
 * Wraps SQLite's default VFS in one that can refuse writes. A static initializer finds the default
 * VFS, fills g_shim with forwarding functions and registers it as the new default; shim_open then
 * gives each opened file a method table that forwards to the real file behind it. The one method
 * that changes behaviour is shim_write, which looks at g_full, the number of living SqliteFullDisk
 * objects. The objects share that counter and the running total g_refused, both atomic because
 * connections may write on several threads.
 */
#include "support/sqlite_full_disk.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>

namespace brimel::test {

namespace {

// A count and not a flag, so that objects may overlap: the disk stays full until the last of them
// is destroyed.
std::atomic<int> g_full{0};
// It only grows. Each SqliteFullDisk remembers the total at its start and reports the difference,
// so a reset here would spoil the count of one still alive.
std::atomic<size_t> g_refused{0};

// Set once, before g_shim is registered, and not changed afterwards, so the shim functions read it
// without a lock.
sqlite3_vfs* g_real = nullptr;

// Ours first, the default VFS's own file right behind it in the same allocation.
struct ShimFile {
    // Must stay the first member: SQLite holds a sqlite3_file* to this object, and the shim
    // functions cast that pointer back to ShimFile*.
    sqlite3_file base;
    // Points into the same block of memory, just past this struct, so it is not freed on its own.
    sqlite3_file* real;
};

// Holds only for files that shim_open has prepared, since it reads the pointer set there.
sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
const sqlite3_io_methods& real_methods(sqlite3_file* file) { return *real_of(file)->pMethods; }

// Closes the real file only. The memory of both belongs to SQLite, which allocated it.
int shim_close(sqlite3_file* f) { return real_methods(f).xClose(real_of(f)); }
int shim_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return real_methods(f).xRead(real_of(f), buf, amount, offset);
}
// The test comes before the forwarding, so a refused write leaves no part of its data in the file.
// It does not look at which file is written: database, journal and write-ahead log are refused
// alike. Changes to the shared memory handed out by shim_shm_map do not come through here.
int shim_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (g_full.load() > 0) {
        ++g_refused;
        return SQLITE_FULL;
    }
    return real_methods(f).xWrite(real_of(f), buf, amount, offset);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_methods(f).xTruncate(real_of(f), size); }
int shim_sync(sqlite3_file* f, int flags) { return real_methods(f).xSync(real_of(f), flags); }
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_methods(f).xFileSize(real_of(f), size); }
int shim_lock(sqlite3_file* f, int level) { return real_methods(f).xLock(real_of(f), level); }
int shim_unlock(sqlite3_file* f, int level) { return real_methods(f).xUnlock(real_of(f), level); }
int shim_check_reserved_lock(sqlite3_file* f, int* out) { return real_methods(f).xCheckReservedLock(real_of(f), out); }
int shim_file_control(sqlite3_file* f, int op, void* arg) { return real_methods(f).xFileControl(real_of(f), op, arg); }
int shim_sector_size(sqlite3_file* f) { return real_methods(f).xSectorSize(real_of(f)); }
int shim_device_characteristics(sqlite3_file* f) { return real_methods(f).xDeviceCharacteristics(real_of(f)); }
int shim_shm_map(sqlite3_file* f, int page, int page_size, int extend, void volatile** out) {
    return real_methods(f).xShmMap(real_of(f), page, page_size, extend, out);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_methods(f).xShmLock(real_of(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* f) { real_methods(f).xShmBarrier(real_of(f)); }
int shim_shm_unmap(sqlite3_file* f, int delete_flag) { return real_methods(f).xShmUnmap(real_of(f), delete_flag); }
// The pointer put in out belongs to the real file's mapping, so it has to go back through
// shim_unfetch to that same file.
int shim_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real_methods(f).xFetch(real_of(f), offset, amount, out);
}
int shim_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real_methods(f).xUnfetch(real_of(f), offset, page);
}

// Version 3, as the default VFS's files are (checked at install): the write-ahead log's shared
// memory and memory-mapped reads pass through too.
const sqlite3_io_methods kShimMethods = {
    3,
    shim_close,
    shim_read,
    shim_write,
    shim_truncate,
    shim_sync,
    shim_file_size,
    shim_lock,
    shim_unlock,
    shim_check_reserved_lock,
    shim_file_control,
    shim_sector_size,
    shim_device_characteristics,
    shim_shm_map,
    shim_shm_lock,
    shim_shm_barrier,
    shim_shm_unmap,
    shim_fetch,
    shim_unfetch,
};

// SQLite passes a block of szOsFile bytes. The shim takes the front and lets the real VFS open its
// own file in the remainder, then puts its method table on the front.
int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // The real VFS gets its own pointer, not the shim's, as it may read its own fields through it.
    // The name goes on as the same pointer, because SQLite keeps URI parameters next to that
    // string and a copy would lose them.
    const int rc = g_real->xOpen(g_real, name, shim->real, flags, out_flags);
    // pMethods may be null after a failed open. An older version would lack xFetch and xUnfetch,
    // yet kShimMethods promises them to SQLite, which would then call through a missing pointer.
    if (shim->real->pMethods && shim->real->pMethods->iVersion < 3) {
        std::fprintf(stderr, "the default SQLite VFS opened a file of version %d\n", shim->real->pMethods->iVersion);
        std::abort();
    }
    // SQLite closes a file whose methods are set, even after a failed open.
    shim->base.pMethods = shim->real->pMethods ? &kShimMethods : nullptr;
    return rc;
}

// This and the functions below ignore their first argument, which is g_shim, and pass g_real
// instead. Deleting a journal therefore works while writes are refused.
int shim_delete(sqlite3_vfs*, const char* name, int sync_dir) { return g_real->xDelete(g_real, name, sync_dir); }
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int shim_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
void* shim_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void shim_dl_error(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*shim_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real->xDlSym(g_real, handle, symbol);
}
void shim_dl_close(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int shim_randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int shim_sleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int shim_current_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int shim_get_last_error(sqlite3_vfs*, int size, char* out) { return g_real->xGetLastError(g_real, size, out); }
int shim_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }
int shim_set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr shim_get_system_call(sqlite3_vfs*, const char* name) { return g_real->xGetSystemCall(g_real, name); }
const char* shim_next_system_call(sqlite3_vfs*, const char* name) { return g_real->xNextSystemCall(g_real, name); }

// Needs static lifetime: SQLite links the registered struct itself into its list and does not copy
// it.
sqlite3_vfs g_shim = {};

// Made the default before any test runs, so that no connection of the suite escapes it.
const bool g_installed = [] {
    // A null name asks for the current default. This must come before the registration below, or
    // the shim would find itself and forward to itself without end.
    g_real = sqlite3_vfs_find(nullptr);
    // The system call functions at the end of the struct exist from version 3 on, and the shim
    // forwards to them.
    if (!g_real || g_real->iVersion < 3) {
        std::fprintf(stderr, "no default SQLite VFS of version 3 to wrap\n");
        std::abort();
    }
    g_shim.iVersion = 3;
    // SQLite allocates this many bytes for each file, so it must cover both parts. With 8-byte
    // pointers ShimFile takes 16, and a real file of 120 bytes would make 136.
    g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    // SQLite sizes its path buffers by this, and the real xFullPathname fills them, so the two
    // limits must agree.
    g_shim.mxPathname = g_real->mxPathname;
    g_shim.zName = "brimel-test-full-disk";
    g_shim.xOpen = shim_open;
    g_shim.xDelete = shim_delete;
    g_shim.xAccess = shim_access;
    g_shim.xFullPathname = shim_full_pathname;
    g_shim.xDlOpen = shim_dl_open;
    g_shim.xDlError = shim_dl_error;
    g_shim.xDlSym = shim_dl_sym;
    g_shim.xDlClose = shim_dl_close;
    g_shim.xRandomness = shim_randomness;
    g_shim.xSleep = shim_sleep;
    g_shim.xCurrentTime = shim_current_time;
    g_shim.xGetLastError = shim_get_last_error;
    g_shim.xCurrentTimeInt64 = shim_current_time_int64;
    g_shim.xSetSystemCall = shim_set_system_call;
    g_shim.xGetSystemCall = shim_get_system_call;
    g_shim.xNextSystemCall = shim_next_system_call;
    // Connections opened from here on without naming a VFS use the shim. A failure is only kept in
    // g_installed and is reported by the first SqliteFullDisk.
    return sqlite3_vfs_register(&g_shim, /*makeDflt=*/1) == SQLITE_OK;
}();

}  // namespace

// Takes the running total before the disk turns full. If 3 writes were refused earlier and 2
// follow, this object reports 2, while one that was alive for all of them reports 5.
SqliteFullDisk::SqliteFullDisk() : refused_before_(g_refused.load()) {
    if (!g_installed) {
        std::fprintf(stderr, "the full-disk SQLite VFS could not be registered\n");
        std::abort();
    }
    ++g_full;
}

SqliteFullDisk::~SqliteFullDisk() { --g_full; }

size_t SqliteFullDisk::refused_writes() const { return g_refused.load() - refused_before_; }

}  // namespace brimel::test
