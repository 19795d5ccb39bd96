/*
 * Finds a ZIP archive's central directory from its tail and turns the headers in it into a list of
 * entries. The end record, or the ZIP64 record reached through the locator before it, gives the
 * directory's span, and the headers are then walked one after another inside that span. Offsets
 * and lengths come from the archive itself, so bounds are settled before the fields behind them
 * are read. The first header that does not hold up fails the whole call; no partial list is
 * returned.
 */
#include "bundle/zip_directory.hpp"

#include <algorithm>
#include <optional>

namespace brimel::bundle {
namespace {

// The records' signatures and fixed sizes.
constexpr uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50,
                   kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50;
constexpr uint64_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22, kZip64LocatorSize = 20, kZip64EndSize = 56;
constexpr uint64_t kMaxComment = 0xFFFF;
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;  // a 32-bit field whose value is in the ZIP64 extra field
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kLzmaMethod = 14;

// Little-endian fields of the archive; every read is checked with `has` first.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const { return bytes_.size(); }
    // Compares by subtraction because `at` can be any 64-bit value from the archive: with `at` =
    // 2^64 - 1 and `count` = 4, `at + count` would wrap to 3 and pass.
    bool has(uint64_t at, uint64_t count) const { return at <= size() && count <= size() - at; }
    template <class T>
    T le(uint64_t at) const {
        T value = 0;
        // From the highest byte down: 50 4b 01 02 in the archive gives 0x02014b50.
        for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | bytes_[at + i]);
        return value;
    }
    bool signature_at(uint64_t at, uint32_t signature) const { return has(at, 4) && le<uint32_t>(at) == signature; }

private:
    std::span<const uint8_t> bytes_;
};

struct DirectorySpan {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
};

// The last end record whose comment fits in what follows it.
std::optional<uint64_t> find_end_record(const Bytes& bytes) {
    if (bytes.size() < kEndSize) return std::nullopt;
    // The inner `min` keeps a small archive from wrapping below zero: 100 bytes give 100 - 22 - 78
    // = 0.
    const uint64_t lowest = bytes.size() - kEndSize - std::min(bytes.size() - kEndSize, kMaxComment);
    // No loop condition: `at` is unsigned, so with `lowest` at 0 a test `at >= lowest` would hold
    // forever. The return at `lowest` comes before the decrement can wrap.
    for (uint64_t at = bytes.size() - kEndSize;; --at) {
        if (bytes.le<uint32_t>(at) == kEndSignature && at + kEndSize + bytes.le<uint16_t>(at + 20) <= bytes.size()) return at;
        if (at == lowest) return std::nullopt;
    }
}

Result<DirectorySpan> find_directory(const Bytes& bytes) {
    const auto end = find_end_record(bytes);
    if (!end) return fail("fin du repertoire central introuvable");
    DirectorySpan dir{bytes.le<uint32_t>(*end + 16), bytes.le<uint32_t>(*end + 12), bytes.le<uint16_t>(*end + 10)};
    // A locator directly before the end record makes the ZIP64 values replace all three fields,
    // saturated or not.
    if (*end >= kZip64LocatorSize && bytes.signature_at(*end - kZip64LocatorSize, kZip64LocatorSignature)) {
        const uint64_t record = bytes.le<uint64_t>(*end - kZip64LocatorSize + 8);
        if (!bytes.has(record, kZip64EndSize) || !bytes.signature_at(record, kZip64EndSignature))
            return fail("fin ZIP64 du repertoire central introuvable");
        dir = {bytes.le<uint64_t>(record + 48), bytes.le<uint64_t>(record + 40), bytes.le<uint64_t>(record + 32)};
    }
    // Also what lets the caller add offset and size without overflow.
    if (!bytes.has(dir.offset, dir.size)) return fail("repertoire central hors de l'archive");
    return dir;
}

// The local header's offset from the ZIP64 extra field when the 32-bit field is saturated; the
// 64-bit values stand there in a fixed order, each only when its 32-bit field is saturated.
std::optional<uint64_t> zip64_local_offset(const Bytes& bytes, uint64_t central, uint64_t extra, uint64_t extra_end) {
    while (extra + 4 <= extra_end) {
        const uint16_t id = bytes.le<uint16_t>(extra);
        const uint64_t data = extra + 4;
        const uint64_t data_end = data + bytes.le<uint16_t>(extra + 2);
        if (data_end > extra_end) return std::nullopt;
        if (id == kZip64ExtraId) {
            uint64_t at = data;
            // Uncompressed size, then compressed size, come before the offset: with both saturated
            // it stands at `data + 16`, with neither at `data`.
            for (uint64_t field : {central + 24, central + 20})
                if (bytes.le<uint32_t>(field) == kZip64Mark) at += 8;
            if (at + 8 > data_end) return std::nullopt;
            return bytes.le<uint64_t>(at);
        }
        extra = data_end;
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<ZipDirectoryEntry>> read_zip_directory(std::span<const uint8_t> archive, uint64_t max_entries) {
    const Bytes bytes(archive);
    const DirectorySpan dir = TRY(find_directory(bytes));
    if (dir.count > max_entries) return fail("plus de " + std::to_string(max_entries) + " entrees");
    const uint64_t dir_end = dir.offset + dir.size;
    std::vector<ZipDirectoryEntry> entries;
    // The count is only a claim: 10,000 entries announced in a 460-byte directory reserve room for
    // 10.
    entries.reserve(std::min(dir.count, dir.size / kCentralSize));
    uint64_t at = dir.offset;
    for (uint64_t i = 0; i < dir.count; ++i) {
        const auto broken = [i](const char* what) { return fail(what + (" l'entree " + std::to_string(i + 1))); };
        if (at + kCentralSize > dir_end || !bytes.signature_at(at, kCentralSignature))
            return broken("repertoire central illisible a");
        const uint64_t name_size = bytes.le<uint16_t>(at + 28);
        const uint64_t extra = at + kCentralSize + name_size;
        const uint64_t extra_end = extra + bytes.le<uint16_t>(at + 30);
        // Name, extra field and comment follow the fixed header: at 1000, with lengths 8, 20 and
        // 0, the extra field spans 1054 to 1074 and the next header starts at 1074.
        const uint64_t next = extra_end + bytes.le<uint16_t>(at + 32);
        if (next > dir_end) return broken("repertoire central illisible a");
        ZipDirectoryEntry entry{
            .name = std::string(reinterpret_cast<const char*>(archive.data() + at + kCentralSize), name_size),
            .flags = bytes.le<uint16_t>(at + 8),
            .method = bytes.le<uint16_t>(at + 10),
            .directory_offset = at,
            .local_offset = bytes.le<uint32_t>(at + 42),
        };
        if (entry.local_offset == kZip64Mark) {
            const auto offset = zip64_local_offset(bytes, at, extra, extra_end);
            if (!offset) return broken("repertoire central illisible a");
            entry.local_offset = *offset;
        }
        // Covers the fixed local header fields read below, and the archive's reader cuts its span
        // at this offset.
        if (!bytes.has(entry.local_offset, kLocalSize) || !bytes.signature_at(entry.local_offset, kLocalSignature))
            return broken("en-tete local introuvable pour");
        // libarchive reads the entry from its local header, whose method may differ from the directory's.
        if (entry.method == kLzmaMethod || bytes.le<uint16_t>(entry.local_offset + 8) == kLzmaMethod) {
            // The data opens with 2 bytes of version, 2 of properties size, lc/lp/pb, then the dictionary size.
            const uint64_t data = entry.local_offset + kLocalSize + bytes.le<uint16_t>(entry.local_offset + 26) +
                                  bytes.le<uint16_t>(entry.local_offset + 28);
            // Data too short for the properties leaves the size unset and is no failure here.
            if (bytes.has(data + 5, 4)) entry.lzma_dictionary = bytes.le<uint32_t>(data + 5);
        }
        entries.push_back(std::move(entry));
        at = next;
    }
    return entries;
}

}  // namespace brimel::bundle
