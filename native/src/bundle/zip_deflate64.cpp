#include "bundle/zip_deflate64.hpp"

#include <unarr.h>

#include <algorithm>
#include <array>

namespace brimel::bundle {
namespace {

constexpr size_t kChunk = 64 * 1024;
// libunarr reports nothing but a failure (its own lines go to standard error).
constexpr const char* kUnreadable = "Entree Deflate64 illisible (CRC faux ou flux corrompu)";

}  // namespace

Deflate64Reader::Deflate64Reader(std::span<const uint8_t> archive)
    : bytes_(archive), stream_(nullptr, ar_close), archive_(nullptr, ar_close_archive) {}

Deflate64Reader::~Deflate64Reader() = default;

Status Deflate64Reader::read(uint64_t directory_offset, InflatedBytes& out) {
    if (!archive_) {
        stream_.reset(ar_open_memory(bytes_.data(), bytes_.size()));
        if (stream_) archive_.reset(ar_open_zip_archive(stream_.get(), false));
        if (!archive_) return fail("ZIP invalide: archive illisible pour Deflate64");
    }
    const auto offset = static_cast<off64_t>(directory_offset);
    // libunarr passes over folder entries: landing elsewhere means this one was not read.
    if (!ar_parse_entry_at(archive_.get(), offset) || ar_entry_get_offset(archive_.get()) != offset) return fail(kUnreadable);
    std::array<char, kChunk> chunk;
    for (size_t left = ar_entry_get_size(archive_.get()); left > 0;) {
        const size_t count = std::min(left, chunk.size());
        if (!ar_entry_uncompress(archive_.get(), chunk.data(), count)) return fail(kUnreadable);
        TRY(out.append({chunk.data(), count}));
        left -= count;
    }
    return {};
}

}  // namespace brimel::bundle
