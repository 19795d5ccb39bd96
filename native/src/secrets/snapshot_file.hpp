// The secrets snapshot file: a small container header, an age-v1 body (one scrypt recipient,
// STREAM chunks of ChaCha20-Poly1305) around the compressed client table. Load reads and checks
// the whole file; commit rewrites it through a temporary file and a rename.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::secrets {

using Bytes = std::vector<uint8_t>;
using StoreKey = std::array<uint8_t, 32>;

// scrypt work factor (log2 N) of every file the program writes, and the most a load accepts.
inline constexpr int kSnapshotWorkFactor = 19;
inline constexpr int kMaxSnapshotWorkFactor = 23;

struct Timestamp {
    uint64_t seconds = 0;
    uint32_t nanos = 0;  // below 1,000,000,000
    bool operator==(const Timestamp&) const = default;
};

struct StoreEntry {
    Bytes value;
    std::optional<Timestamp> expiry;
    bool operator==(const StoreEntry&) const = default;
};

// One client's key-value store, as the file keeps it.
struct ClientData {
    std::map<Bytes, StoreEntry> entries;
    std::optional<Timestamp> scan_interval;  // an interval, kept as seconds and nanoseconds
    Timestamp store_created;
    std::optional<Timestamp> last_scan;
    bool operator==(const ClientData&) const = default;
};

using ClientId = std::array<uint8_t, 24>;

// The first 24 bytes of HMAC-SHA512 with the name as both key and message.
ClientId client_id_of(std::string_view name);

// Every client of a snapshot, by id.
struct SnapshotContents {
    std::map<ClientId, ClientData> clients;
    bool operator==(const SnapshotContents&) const = default;
};

Bytes encode_client_table(const SnapshotContents& contents);
// Bytes after the table are ignored; the error is the decoder's description.
Result<SnapshotContents> decode_client_table(std::span<const uint8_t> table);

// Reads and checks the whole file; the error is the component's load text
// (e.g. "inner error occurred(invalid file not a snapshot)").
Result<SnapshotContents> load_snapshot(const std::filesystem::path& path, const StoreKey& key);

// Writes `contents` to `path`: a new temporary file beside it (0600, exclusive, no symlink
// followed), fsync, rename over the snapshot, fsync of the folder; a failure removes the
// temporary file and leaves the previous snapshot as it was.
Status commit_snapshot(const std::filesystem::path& path, const StoreKey& key, const SnapshotContents& contents,
                       int work_factor = kSnapshotWorkFactor);

}  // namespace brimel::secrets
