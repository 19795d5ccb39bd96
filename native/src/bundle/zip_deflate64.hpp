// Entries compressed with Deflate64, which only libunarr reads here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "bundle/zip_inflated_bytes.hpp"

struct ar_stream_s;
struct ar_archive_s;

namespace brimel::bundle {

class Deflate64Reader {
public:
    // `archive` must outlive the reader; it is opened at the first read.
    explicit Deflate64Reader(std::span<const uint8_t> archive);
    ~Deflate64Reader();
    Deflate64Reader(const Deflate64Reader&) = delete;
    Deflate64Reader& operator=(const Deflate64Reader&) = delete;

    // Inflates the entry whose central header stands at `directory_offset`; libunarr checks the CRC.
    Status read(uint64_t directory_offset, InflatedBytes& out);

private:
    std::span<const uint8_t> bytes_;
    std::unique_ptr<ar_stream_s, void (*)(ar_stream_s*)> stream_;
    std::unique_ptr<ar_archive_s, void (*)(ar_archive_s*)> archive_;
};

}  // namespace brimel::bundle
