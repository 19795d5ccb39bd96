/*
 * Reads the first 100 bytes of a database file through a read-only descriptor and compares the
 * size they declare with the size on disk. The tests go from broad to narrow: what cannot be
 * opened, is not a regular file or is empty passes at once, then the magic text, the header's
 * completeness, the page size and the page count each get to refuse. Only the page count test
 * looks beside the file, at its write-ahead log.
 */
#include "store/database_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/file_io.hpp"

namespace brimel::store {

namespace {

constexpr size_t kHeaderBytes = 100;
constexpr char kMagic[] = "SQLite format 3";  // with its NUL: the first 16 bytes
constexpr size_t kPageSizeAt = 16;
constexpr size_t kChangeCounterAt = 24;
constexpr size_t kPageCountAt = 28;
constexpr size_t kValidForAt = 92;

uint32_t big_endian(const uint8_t* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// The page size the header gives, or 0 when it gives none SQLite would accept.
uint32_t page_size(const uint8_t* header) {
    const uint32_t raw = big_endian(header + kPageSizeAt, 2);
    // Two bytes cannot hold 65536, so the format stores that size as 1.
    const uint32_t size = raw == 1 ? 65536 : raw;
    // Clearing the lowest set bit leaves 0 only for a power of two: 4096 & 4095 is 0, 1000 & 999
    // is 992.
    const bool power_of_two = size != 0 && (size & (size - 1)) == 0;
    return power_of_two && size >= 512 ? size : 0;
}

std::string cut_short(uintmax_t has, uintmax_t needs) {
    return "the database file is cut short: it holds " + std::to_string(has) + " of its " + std::to_string(needs) +
           " bytes";
}

bool has_log_frames(const std::filesystem::path& database) {
    std::filesystem::path log = database;
    log += "-wal";
    struct stat st{};
    return ::stat(log.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

Status check_database_file(const std::filesystem::path& path) {
    UniqueFd fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    } while (!fd.ok() && errno == EINTR);
    if (!fd.ok()) return {};
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
    const auto size = static_cast<uintmax_t>(st.st_size);

    std::array<uint8_t, kHeaderBytes> header{};
    size_t got = 0;
    // pread may return less than asked, so after the loop a short count means the file ended.
    while (got < header.size()) {
        const ssize_t n = ::pread(fd.get(), header.data() + got, header.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("could not read " + path.string() + ": " + errno_text(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // A file under 16 bytes is refused here as no database, not as cut short.
    if (got < sizeof kMagic || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return fail(kNotADatabaseText);
    if (got < header.size()) return fail(cut_short(size, kHeaderBytes));
    const uint32_t page = page_size(header.data());
    if (page == 0) return fail(kNotADatabaseText);

    // The count is the header's only when written with the change counter it carries.
    const uint32_t counted = big_endian(header.data() + kPageCountAt, 4);
    const bool count_valid =
        counted != 0 && big_endian(header.data() + kChangeCounterAt, 4) == big_endian(header.data() + kValidForAt, 4);
    // Widened before multiplying: 65536 pages of 65536 bytes overflow 32 bits. With a stale count,
    // one page is enough.
    const uintmax_t needs = count_valid ? uintmax_t{counted} * page : page;
    if (size < needs && !has_log_frames(path)) return fail(cut_short(size, needs));
    return {};
}

}  // namespace brimel::store
