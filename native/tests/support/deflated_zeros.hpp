// ZIP archives whose entries inflate to runs of zero bytes of any size, up to gigabytes, made in
// milliseconds: one deflated MiB of zeros ends on a full flush (byte-aligned, nothing refers back
// past it), so it can be repeated as often as needed before a final block of the rest.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brimel::test {

struct ZeroEntry {
    std::string name;
    uint64_t size = 0;  // below 4 GiB: no ZIP64 here
};

namespace detail {

constexpr uint64_t kZeroBlock = uint64_t{1} << 20;

// Raw deflate of `size` zeros ending with `flush` (Z_FULL_FLUSH or Z_FINISH).
inline std::string deflate_zeros(uint64_t size, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> in(size), out(deflateBound(&z, size) + 16);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    std::string packed(reinterpret_cast<const char*>(out.data()), z.total_out);
    deflateEnd(&z);
    return packed;
}

inline void put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace detail

// Deflate entries, without extra fields or data descriptors, stamped 1980-01-01 00:00.
inline std::vector<uint8_t> zip_of_zeros(const std::vector<ZeroEntry>& entries) {
    using detail::put;
    const std::string block = detail::deflate_zeros(detail::kZeroBlock, Z_FULL_FLUSH);
    const std::vector<Bytef> zeros(detail::kZeroBlock);
    const uLong block_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    std::map<uint64_t, std::string> tails;  // the final block of each size, made once
    std::string local, central;
    for (const auto& entry : entries) {
        std::string data;
        uLong crc = 0;
        for (uint64_t i = 0; i < entry.size / detail::kZeroBlock; ++i) {
            data += block;
            crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(detail::kZeroBlock));
        }
        const uint64_t rest = entry.size % detail::kZeroBlock;
        auto tail = tails.find(rest);
        if (tail == tails.end()) tail = tails.emplace(rest, detail::deflate_zeros(rest, Z_FINISH)).first;
        data += tail->second;
        crc = crc32_combine(crc, crc32(0, zeros.data(), static_cast<uInt>(rest)), static_cast<z_off_t>(rest));
        std::string fields;  // from "version needed" to the name's length, as both headers hold them
        for (auto [value, bytes] : {std::pair<uint64_t, int>{20, 2}, {0, 2}, {8, 2}, {0, 2}, {0x21, 2}, {crc, 4},
                                    {data.size(), 4}, {entry.size, 4}, {entry.name.size(), 2}})
            put(fields, value, bytes);
        central += "PK\1\2" + std::string("\x14\0", 2) + fields + std::string(12, '\0');
        put(central, local.size(), 4);
        central += entry.name;
        local += "PK\3\4" + fields + std::string(2, '\0') + entry.name + data;
    }
    std::string end = "PK\5\6" + std::string(4, '\0');
    for (auto [value, bytes] : {std::pair<uint64_t, int>{entries.size(), 2}, {entries.size(), 2}, {central.size(), 4},
                                {local.size(), 4}, {0, 2}})
        put(end, value, bytes);
    const std::string archive = local + central + end;
    return {archive.begin(), archive.end()};
}

}  // namespace brimel::test
