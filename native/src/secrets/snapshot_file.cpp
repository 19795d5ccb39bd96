/*
 * Saves and loads a set of clients as one file: magic, two version bytes, then an encrypted body.
 * Saving encodes the clients as a little-endian table, compresses it, seals it and hands it to an
 * atomic file write; loading undoes those steps in reverse. TableReader mirrors the put functions
 * field by field, so a change to one side needs the same change on the other. The table and its
 * compressed form are wiped when their scope ends.
 */
#include "secrets/snapshot_file.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "secrets/age_body.hpp"
#include "secrets/snapshot_compression.hpp"
#include "util/file_io.hpp"

namespace brimel::secrets {
namespace fs = std::filesystem;
namespace {

constexpr std::array<uint8_t, 5> kMagic = {'P', 'A', 'R', 'T', 'I'};
constexpr std::array<uint8_t, 2> kFormatVersion = {3, 0};
constexpr size_t kMinFileSize = 173;
constexpr uint32_t kNanosPerSecond = 1'000'000'000;
// A snapshot holds a handful of keys; a file far larger is no snapshot of this program's.
constexpr size_t kMaxFileSize = 256 * 1024 * 1024;

std::string inner(std::string_view text) { return "inner error occurred(" + std::string(text) + ")"; }
std::string io_error(std::string_view why) { return inner("I/O error: " + std::string(why)); }
std::string missing(std::string_view what) { return "snapshot file is missing (" + std::string(what) + ")"; }

// Two bytes as "[3, 0]".
std::string byte_list(std::array<uint8_t, 2> b) { return "[" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + "]"; }

// ---- client table ----

void put_u64(Bytes& out, uint64_t v) {
    // Least significant byte first: 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_bytes(Bytes& out, std::span<const uint8_t> b) {
    put_u64(out, b.size());
    out.insert(out.end(), b.begin(), b.end());
}
void put_time(Bytes& out, const Timestamp& t) {
    put_u64(out, t.seconds);
    put_u32(out, t.nanos);
}
void put_optional_time(Bytes& out, const std::optional<Timestamp>& t) {
    // A tag byte of 1 is followed by the 12 bytes of a time; a tag of 0 stands alone.
    out.push_back(t ? 1 : 0);
    if (t) put_time(out, *t);
}

// Must count exactly what encode_client_table writes. If it came out too small, the vector would
// reallocate and leave plaintext in the freed memory.
size_t encoded_size(const SnapshotContents& contents) {
    size_t size = 8;
    for (const auto& [id, client] : contents.clients) {
        // In order: the id, three counts, the interval's tag, the creation time, the last scan's
        // tag, then whichever optional times are present. With a 24-byte id, a client with no
        // entries and no optional times takes 62 bytes.
        size += id.size() + 8 + 8 + 8 + 1 + 12 + 1 + (client.scan_interval ? 12 : 0) + (client.last_scan ? 12 : 0);
        // A 3-byte key with a 10-byte value and no expiry takes 8 + 3 + 8 + 10 + 1 = 30 bytes.
        for (const auto& [key, entry] : client.entries)
            size += 8 + key.size() + 8 + entry.value.size() + 1 + (entry.expiry ? 12 : 0);
    }
    return size;
}

// A cursor over a table it does not own, so the bytes must outlive it. Each read checks how many
// bytes are left before it touches them. After an error the cursor may stand in the middle of a
// field, so reading must stop there.
class TableReader {
public:
    explicit TableReader(std::span<const uint8_t> in) : in_(in) {}

    Result<uint64_t> u64() {
        TRY(need(8));
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(in_[pos_ + i]) << (8 * i);
        pos_ += 8;
        return v;
    }
    Result<uint32_t> u32() {
        TRY(need(4));
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(in_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return v;
    }
    Result<Bytes> bytes() {
        const uint64_t len = TRY(u64());
        // The length comes from the file, so it is checked before the allocation: a false one
        // fails here instead of asking for that much memory.
        TRY(need(len));
        Bytes out(in_.begin() + pos_, in_.begin() + pos_ + len);
        pos_ += len;
        return out;
    }
    template <size_t N>
    Result<std::array<uint8_t, N>> fixed() {
        TRY(need(N));
        std::array<uint8_t, N> out;
        std::copy_n(in_.begin() + pos_, N, out.begin());
        pos_ += N;
        return out;
    }
    Result<bool> option_flag() {
        TRY(need(1));
        const uint8_t b = in_[pos_++];
        if (b > 1) return fail("invalid option tag " + std::to_string(b));
        return b == 1;
    }
    // Nanoseconds of a second or more are carried into the seconds.
    Result<Timestamp> time(bool is_interval) {
        // Braces evaluate from left to right, so the seconds are read before the nanoseconds, as
        // put_time wrote them.
        Timestamp t{TRY(u64()), TRY(u32())};
        // 10 seconds with 2,500,000,000 nanoseconds carries 2 and becomes 12 seconds with
        // 500,000,000.
        const uint64_t carry = t.nanos / kNanosPerSecond;
        // An interval may use the full unsigned range, while a point in time must fit in signed
        // 64-bit seconds.
        const uint64_t limit = is_interval ? std::numeric_limits<uint64_t>::max()
                                           : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        // The carry is taken off the limit, not added to the seconds, so the test itself cannot
        // overflow.
        if (t.seconds > limit - carry) return fail(is_interval ? "interval out of range" : "timestamp out of range");
        t.seconds += carry;
        t.nanos %= kNanosPerSecond;
        return t;
    }
    Result<std::optional<Timestamp>> optional_time(bool is_interval) {
        if (!TRY(option_flag())) return std::optional<Timestamp>{};
        return std::optional<Timestamp>{TRY(time(is_interval))};
    }

private:
    Status need(uint64_t n) {
        // `pos_` moves only after this check and so never passes the end: the subtraction cannot
        // wrap, while `pos_ + n` could.
        if (in_.size() - pos_ < n) return fail("unexpected end of the client table");
        return {};
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

// Reads the fields in the order encode_client_table writes them after the id. A non-zero count of
// vault keys or vaults is refused, because the reader cannot parse or skip what would follow.
Result<ClientData> read_client(TableReader& r) {
    if (TRY(r.u64()) != 0) return fail("client data with vault keys is not supported");
    if (TRY(r.u64()) != 0) return fail("client data with vaults is not supported");
    ClientData client;
    const uint64_t entries = TRY(r.u64());
    // Nothing is reserved from the count, so a false, huge one ends at the first read that runs
    // out of bytes.
    for (uint64_t i = 0; i < entries; ++i) {
        Bytes key = TRY(r.bytes());
        StoreEntry entry;
        entry.value = TRY(r.bytes());
        entry.expiry = TRY(r.optional_time(false));
        // If a key appears twice, the later entry wins.
        client.entries.insert_or_assign(std::move(key), std::move(entry));
    }
    client.scan_interval = TRY(r.optional_time(true));
    client.store_created = TRY(r.time(false));
    client.last_scan = TRY(r.optional_time(false));
    return client;
}

// ---- files ----

bool nothing_at(const fs::path& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as something there. So does a path
    // that cannot be examined, for example for want of permission: only a name that surely does
    // not exist answers true.
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

// The id is the leading part of a 64-byte HMAC-SHA512 with the name as both key and message. The
// same name must keep giving the same id, or clients already saved under it would no longer be
// found.
ClientId client_id_of(std::string_view name) {
    // A key pointer that is never null: OpenSSL reads a null key as "keep the previous one".
    static const uint8_t kEmpty = 0;
    const uint8_t* bytes = name.empty() ? &kEmpty : reinterpret_cast<const uint8_t*>(name.data());
    std::array<uint8_t, 64> mac{};
    size_t len = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA512", nullptr, bytes, name.size(), bytes, name.size(), mac.data(),
                   mac.size(), &len))
        std::abort();  // HMAC-SHA512 is always there in OpenSSL 3: nothing sensible remains
    ClientId id;
    std::copy_n(mac.begin(), id.size(), id.begin());
    return id;
}

Bytes encode_client_table(const SnapshotContents& contents) {
    Bytes out;
    out.reserve(encoded_size(contents));  // one allocation: no unwiped copy of the plaintext is left behind
    put_u64(out, contents.clients.size());
    for (const auto& [id, client] : contents.clients) {
        out.insert(out.end(), id.begin(), id.end());
        put_u64(out, 0);  // vault keys
        put_u64(out, 0);  // vaults
        put_u64(out, client.entries.size());
        for (const auto& [key, entry] : client.entries) {
            put_bytes(out, key);
            put_bytes(out, entry.value);
            put_optional_time(out, entry.expiry);
        }
        put_optional_time(out, client.scan_interval);
        put_time(out, client.store_created);
        put_optional_time(out, client.last_scan);
    }
    return out;
}

Result<SnapshotContents> decode_client_table(std::span<const uint8_t> table) {
    TableReader r(table);
    SnapshotContents contents;
    const uint64_t count = TRY(r.u64());
    for (uint64_t i = 0; i < count; ++i) {
        // Read in a statement of its own: both reads move the same cursor, and the order of
        // evaluation of function arguments is not fixed.
        const ClientId id = TRY(r.fixed<24>());
        contents.clients.insert_or_assign(id, TRY(read_client(r)));
    }
    return contents;
}

Result<SnapshotContents> load_snapshot(const fs::path& path, const StoreKey& key) {
    // Tested first so that an absent file gets its own error text, apart from one that cannot be
    // read.
    if (nothing_at(path)) return fail(missing(path.string()));
    auto file = read_file(path, kMaxFileSize);
    if (!file) return fail(io_error(file.error()));
    const Bytes& data = *file;
    // The size is tested first, which also keeps the magic, both version bytes and the body's
    // start at byte 7 within range.
    if (data.size() < kMinFileSize || !std::equal(kMagic.begin(), kMagic.end(), data.begin()))
        return fail(inner("invalid file not a snapshot"));
    // Checked before the costly decryption, so another format is reported as such and not as a
    // failed decryption.
    if (data[5] != kFormatVersion[0] || data[6] != kFormatVersion[1])
        return fail(inner("invalid file unsupported version: expected " + byte_list(kFormatVersion) + ", found " +
                          byte_list({data[5], data[6]})));

    // The limit caps the key stretching that a file can demand through its own work factor.
    auto compressed = open_age_body(std::span(data).subspan(7), key, kMaxSnapshotWorkFactor);
    if (!compressed)
        return fail(inner("invalid file failed to decode/decrypt age content " + compressed.error()));
    // Declared right after the buffer is known to exist, so each return below wipes it, and the
    // guard is destroyed before the buffer it refers to.
    ScopedWipe wipe_compressed(*compressed);

    auto table = decompress(*compressed);
    if (!table) return fail(inner("corrupted file: decompression failed: " + table.error()));
    ScopedWipe wipe_table(*table);

    // Decoding copies the keys and values out, so wiping the table leaves the answer intact.
    auto contents = decode_client_table(*table);
    if (!contents) return fail(inner("corrupted file: " + contents.error()));
    return contents;
}

Status commit_snapshot(const fs::path& path, const StoreKey& key, const SnapshotContents& contents, int work_factor) {
    // A file that no load would accept is never written.
    if (work_factor < 1 || work_factor > kMaxSnapshotWorkFactor)
        return fail("scrypt work factor " + std::to_string(work_factor) + " is outside 1 to " +
                    std::to_string(kMaxSnapshotWorkFactor));
    const fs::path folder = path.parent_path();
    if (nothing_at(path)) {
        // An empty path ends here: it names neither a file nor a folder to make.
        if (!path.has_relative_path()) return fail(missing("Parent directory of snapshot file does not exist"));
        if (!make_private_folder(folder)) return fail(missing("Could not create snapshot file"));
    }

    Bytes table = encode_client_table(contents);
    ScopedWipe wipe_table(table);
    Bytes compressed = compress(table);
    ScopedWipe wipe_compressed(compressed);
    // The key stretching runs before any file is made: it is the one step that may fail for want
    // of memory.
    auto body = seal_age_body(key, compressed, work_factor);
    if (!body) return fail(io_error(body.error()));

    Bytes file;
    // The 7 bytes of magic and version go ahead of the body, matching the fixed positions
    // load_snapshot reads. They are not encrypted, so a load can check them without the key.
    file.reserve(kMagic.size() + kFormatVersion.size() + body->size());
    file.insert(file.end(), kMagic.begin(), kMagic.end());
    file.insert(file.end(), kFormatVersion.begin(), kFormatVersion.end());
    file.insert(file.end(), body->begin(), body->end());
    // A failed flush of the folder is answered too: the new snapshot is in place then, but it
    // might not outlast a crash.
    if (auto written = write_file_atomically(path, file, 0600); !written)
        return fail(io_error(errno_text(written.error().error)));
    return {};
}

}  // namespace brimel::secrets
