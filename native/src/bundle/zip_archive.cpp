#include "bundle/zip_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <memory>

#include "bundle/zip_deflate64.hpp"
#include "bundle/zip_directory.hpp"
#include "bundle/zip_inflated_bytes.hpp"

namespace brimel::bundle {
namespace {

const std::string kInvalid = "ZIP invalide: ";

constexpr zip_uint32_t kDeflateLevel = 6;
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint16_t kDeflate64 = 9;

struct DosTime {
    zip_uint16_t time = 0;
    zip_uint16_t date = (1 << 5) | 1;  // 1980-01-01 00:00:00
};

DosTime dos_time(std::time_t t) {
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return {};
    const int year = utc.tm_year + 1900;
    if (year < 1980 || year > 2107) return {};
    return {static_cast<zip_uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2),
            static_cast<zip_uint16_t>((year - 1980) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday)};
}

std::unexpected<std::string> zip_failure(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return fail(std::move(text));
}

// The archive is discarded on a failure, and the text kept from it first.
std::unexpected<std::string> zip_failure(zip_t* archive) {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    return fail(std::move(text));
}

Status add_entry(zip_t* archive, const ZipEntryToWrite& entry, DosTime modified) {
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!data) return zip_failure(archive);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(data);
        return zip_failure(archive);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
        zip_file_set_dostime(archive, at, modified.time, modified.date, 0) < 0)
        return zip_failure(archive);
    return {};
}

Result<std::vector<uint8_t>> read_back(zip_source_t* buffer) {
    if (zip_source_open(buffer) < 0) return zip_failure(zip_source_error(buffer));
    zip_int64_t size = -1;
    if (zip_source_seek(buffer, 0, SEEK_END) == 0) size = zip_source_tell(buffer);
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    const bool read = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0 &&
                      zip_source_read(buffer, bytes.data(), bytes.size()) == size;
    zip_source_close(buffer);
    if (!read) return zip_failure(zip_source_error(buffer));
    return bytes;
}

std::unexpected<std::string> archive_failure(archive* reader) {
    const char* text = archive_error_string(reader);
    return fail(text ? text : "Lecture ZIP impossible");
}

// One entry, through a libarchive reader of its own that starts at the entry's local header, so
// that the entry read is the one the central directory names.
Status read_with_libarchive(std::span<const uint8_t> from_local_header, InflatedBytes& out) {
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    if (!reader) return fail("Lecture ZIP impossible");
    archive_entry* entry = nullptr;
    if (archive_read_support_format_zip_streamable(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), from_local_header.data(), from_local_header.size()) != ARCHIVE_OK ||
        archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN)  // a warning is about the name's locale
        return archive_failure(reader.get());
    // Straight from libarchive's buffer; a ZIP entry's blocks follow each other without holes.
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) return {};  // the CRC and the sizes were checked by then
        if (status != ARCHIVE_OK) return archive_failure(reader.get());
        TRY(out.append({static_cast<const char*>(block), size}));
    }
}

bool libarchive_reads(uint16_t method) {
    switch (method) {
        case 0:   // Stored
        case 8:   // Deflate
        case 12:  // bzip2
        case 14:  // LZMA
        case 93:  // Zstandard
        case 95:  // XZ
            return true;
        default:
            return false;
    }
}

Status read_entry(std::span<const uint8_t> archive, const ZipDirectoryEntry& entry, Deflate64Reader& deflate64,
                  InflatedBytes& out, const ZipReadLimits& limits) {
    // libarchive refuses every encrypted entry, whatever its method, with its own text.
    if (!(entry.flags & kEncryptedFlag)) {
        if (entry.method == kDeflate64) return deflate64.read(entry.directory_offset, out);
        if (!libarchive_reads(entry.method))
            return fail("Methode de compression ZIP non prise en charge: " + std::to_string(entry.method));
    }
    // liblzma allocates the whole dictionary an entry asks for (up to 4 GiB) before reading any of
    // it; a dictionary larger than an entry may inflate to serves nothing.
    if (entry.lzma_dictionary && *entry.lzma_dictionary > limits.entry_bytes)
        return fail("ZIP invalide: une entree LZMA demande un dictionnaire de plus de " +
                    std::to_string(limits.entry_bytes >> 20) + " Mio");
    return read_with_libarchive(archive.subspan(entry.local_offset), out);
}

}  // namespace

Result<std::vector<uint8_t>> write_zip(std::span<const ZipEntryToWrite> entries, std::time_t modified) {
    zip_error_t error;
    zip_error_init(&error);
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> buffer(zip_source_buffer_create(nullptr, 0, 0, &error),
                                                                           zip_source_free);
    if (!buffer) return zip_failure(&error);
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) return zip_failure(&error);
    zip_error_fini(&error);
    zip_source_keep(buffer.get());  // the archive frees its source on closing; the bytes are read after
    const DosTime stamp = dos_time(modified);
    for (const auto& entry : entries) TRY(add_entry(archive, entry, stamp));
    if (zip_close(archive) < 0) return zip_failure(archive);
    return read_back(buffer.get());
}

Status for_each_zip_entry(std::span<const uint8_t> archive, const ZipEntryVisitor& visit, ZipReadLimits limits) {
    const auto entries = read_zip_directory(archive, limits.entries);
    if (!entries) return fail("ZIP invalide: " + entries.error());
    InflatedBytes inflated(limits);
    Deflate64Reader deflate64(archive);
    for (const auto& entry : *entries) {
        // An entry that cannot be read makes the archive as invalid as one that does not open.
        if (auto read = read_entry(archive, entry, deflate64, inflated, limits); !read)
            return fail(read.error().starts_with(kInvalid) ? read.error() : kInvalid + read.error());
        TRY(visit(entry.name, inflated.take()));
    }
    return {};
}

}  // namespace brimel::bundle
