// The central directory of a ZIP archive, walked by hand: it is where the entries' names are
// stored exactly (the readers hand them on converted to the locale, or skip folders) and where
// the method that picks the reader of each entry is found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace brimel::bundle {

struct ZipDirectoryEntry {
    std::string name;           // raw bytes, as stored
    uint16_t flags = 0;         // general purpose bits; bit 0: encrypted
    uint16_t method = 0;
    uint64_t directory_offset = 0;  // of this entry's central header
    uint64_t local_offset = 0;      // of its local header, checked to hold one
    // An LZMA entry's dictionary size, from the properties at the start of its data (when there).
    std::optional<uint32_t> lzma_dictionary;
};

// The entries in the directory's order (ZIP64 included). Fails, with the reason alone, when the
// end record, the directory or a local header it points to cannot be found where it says, or when
// the directory counts more than `max_entries`.
Result<std::vector<ZipDirectoryEntry>> read_zip_directory(std::span<const uint8_t> archive,
                                                                       uint64_t max_entries);

}  // namespace brimel::bundle
