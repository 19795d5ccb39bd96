// The bundle's container: a ZIP archive written in memory with libzip, and read entry by entry
// in memory (libarchive; libunarr for the Deflate64 entries). Nothing touches the disk,
// and inflating is capped while it runs, since a small archive can inflate to gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::bundle {

struct ZipEntryToWrite {
    std::string name;
    std::string_view bytes;
};

// The entries in order, each compressed with Deflate at level 6 and stamped with `modified` (UTC)
// as its DOS date and time (1980-01-01 00:00:00 outside the DOS range); no data descriptor, no
// extra field, no comment. Fails with the archive writer's own text (an empty list too: libzip
// writes no archive without entries).
Result<std::vector<uint8_t>> write_zip(std::span<const ZipEntryToWrite> entries, std::time_t modified);

struct ZipReadLimits {
    size_t total_bytes = 256u << 20;  // inflated, over every entry, ignored ones included
    size_t entry_bytes = 64u << 20;   // inflated, one entry
    size_t entries = 10'000;          // in the central directory: each costs microseconds, however small
};

// Reads every entry in full, in the central directory's order, and hands it to `visit` before the
// next one is read; stops at the first failure. Answers, as texts:
// - "ZIP invalide: " and the reason when the archive does not open (no end record, as in random
//   bytes, a truncated archive or empty input; a central directory or a local header that is not
//   where the archive says; more entries than the limit), when inflating passes a limit, or when
//   an entry cannot be read (the reader's own text: ZIP encryption, whatever the method, a method
//   other than Stored, Deflate, Deflate64, bzip2, LZMA, XZ and Zstandard, a bad CRC, a broken
//   stream);
// - the visitor's error, unchanged.
// Folder entries are visited too, under their names; names are handed on exactly as stored.
using ZipEntryVisitor = std::function<Status(const std::string& name, std::string&& bytes)>;
Status for_each_zip_entry(std::span<const uint8_t> archive, const ZipEntryVisitor& visit,
                          ZipReadLimits limits = {});

}  // namespace brimel::bundle
