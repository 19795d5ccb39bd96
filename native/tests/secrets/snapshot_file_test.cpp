#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "secrets/age_body.hpp"
#include "secrets/snapshot_compression.hpp"
#include "secrets/snapshot_file.hpp"
#include "support/restricted.hpp"
#include "support/temp_dir.hpp"

namespace brimel::secrets {
namespace {

namespace fs = std::filesystem;

// Tests write with a small scrypt work factor; one test uses the program's own.
constexpr int kTestWorkFactor = 10;

// File offsets of a snapshot written with a two-digit work factor.
constexpr size_t kLine2 = 7 + 22;
constexpr size_t kSalt = kLine2 + 10;       // 22 characters
constexpr size_t kWorkFactor = kSalt + 23;  // after the space, 2 digits
constexpr size_t kLine3 = kWorkFactor + 3;  // 43 characters, LF
constexpr size_t kLine4 = kLine3 + 44;      // "--- ", 43 characters, LF
constexpr size_t kMac = kLine4 + 4;
constexpr size_t kNonce = kLine4 + 48;
constexpr size_t kPayload = kNonce + 16;
static_assert(kPayload == 173);

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

StoreKey key_of(uint8_t fill) {
    StoreKey k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(fill + i);
    return k;
}
const StoreKey kKey = key_of(0x40);

Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_all(const fs::path& p, std::span<const uint8_t> b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

ClientData client_with(std::initializer_list<std::pair<std::string, Bytes>> entries, Timestamp created) {
    ClientData c;
    for (const auto& [k, v] : entries) c.entries[text_bytes(k)] = StoreEntry{v, std::nullopt};
    c.store_created = created;
    return c;
}

SnapshotContents sample_contents() {
    Bytes odd = {0x00, 0xFF, 0xC3, 0x28, '\n', 0x80};  // not UTF-8, NUL inside
    SnapshotContents s;
    s.clients[client_id_of("brimel")] = client_with(
        {{"brimel.claude_api_key", text_bytes("sk-ant-api03-\xc3\xa9t\xc3\xa9")},
         {"brimel.extension_secret", text_bytes("0123456789abcdef0123456789abcdef")},
         {"brimel.", {}},
         {"brimel.odd", odd}},
        Timestamp{1'700'000'123, 999'999'999});
    return s;
}

// ---- an independent age-v1 reader (OpenSSL EVP, libsodium's scrypt, OpenSSL Base64) ----

Bytes ref_unbase64(const std::string& unpadded) {
    std::string s = unpadded;
    const size_t pad = (4 - s.size() % 4) % 4;
    s.append(pad, '=');
    Bytes out(s.size());
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    EXPECT_GE(n, 0);
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

Bytes ref_hkdf(const Bytes& ikm, const Bytes& salt, const std::string& info) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    Bytes out(32);
    size_t len = out.size();
    EXPECT_EQ(EVP_PKEY_derive_init(ctx), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set1_hkdf_salt(ctx, salt.data(), static_cast<int>(salt.size())), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set1_hkdf_key(ctx, ikm.data(), static_cast<int>(ikm.size())), 1);
    EXPECT_EQ(EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                          static_cast<int>(info.size())),
              1);
    EXPECT_EQ(EVP_PKEY_derive(ctx, out.data(), &len), 1);
    EVP_PKEY_CTX_free(ctx);
    return out;
}

std::optional<Bytes> ref_chacha_open(const Bytes& key, const Bytes& nonce, const uint8_t* sealed, size_t sealed_len) {
    if (sealed_len < 16) return std::nullopt;
    const size_t len = sealed_len - 16;
    Bytes out(len + 1);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    bool ok = EVP_DecryptInit_ex(c, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(c, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
              (len == 0 || EVP_DecryptUpdate(c, out.data(), &n, sealed, static_cast<int>(len)) == 1) &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<uint8_t*>(sealed + len)) == 1 &&
              EVP_DecryptFinal_ex(c, out.data() + n, &m) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(n + m));
    return out;
}

struct RefOpened {
    int work_factor = 0;
    Bytes plaintext;
    std::vector<size_t> chunk_sizes;  // plaintext bytes per chunk
};

// Reads a snapshot file from the published age-v1 construction; fails the test on any mismatch.
RefOpened ref_open(const Bytes& file, const StoreKey& key) {
    RefOpened r;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "PARTI");
    EXPECT_EQ(file[5], 3);
    EXPECT_EQ(file[6], 0);
    const std::string body(file.begin() + 7, file.end());
    size_t pos = 0;
    auto next_line = [&] {
        const size_t end = body.find('\n', pos);
        std::string line = body.substr(pos, end - pos);
        pos = end + 1;
        return line;
    };
    EXPECT_EQ(next_line(), "age-encryption.org/v1");
    const std::string stanza = next_line();
    EXPECT_EQ(stanza.substr(0, 10), "-> scrypt ");
    const size_t space = stanza.find(' ', 10);
    const Bytes salt = ref_unbase64(stanza.substr(10, space - 10));
    EXPECT_EQ(salt.size(), 16u);
    r.work_factor = std::stoi(stanza.substr(space + 1));
    const Bytes wrapped = ref_unbase64(next_line());
    const size_t mac_line = pos;
    const std::string last = next_line();
    EXPECT_EQ(last.substr(0, 4), "--- ");
    const Bytes mac = ref_unbase64(last.substr(4));

    std::string scrypt_salt = "age-encryption.org/v1/scrypt";
    scrypt_salt.append(salt.begin(), salt.end());
    Bytes wrap_key(32);
    EXPECT_EQ(crypto_pwhash_scryptsalsa208sha256_ll(key.data(), key.size(),
                                                    reinterpret_cast<const uint8_t*>(scrypt_salt.data()),
                                                    scrypt_salt.size(), uint64_t{1} << r.work_factor, 8, 1,
                                                    wrap_key.data(), wrap_key.size()),
              0);
    const auto file_key = ref_chacha_open(wrap_key, Bytes(12, 0), wrapped.data(), wrapped.size());
    EXPECT_TRUE(file_key);
    if (!file_key) return r;
    EXPECT_EQ(file_key->size(), 16u);

    const Bytes hmac_key = ref_hkdf(*file_key, Bytes(32, 0), "header");
    uint8_t expected_mac[32];
    unsigned int mac_len = 0;
    HMAC(EVP_sha256(), hmac_key.data(), static_cast<int>(hmac_key.size()),
         reinterpret_cast<const uint8_t*>(body.data()), mac_line + 3, expected_mac, &mac_len);
    EXPECT_EQ(Bytes(expected_mac, expected_mac + mac_len), mac);

    const Bytes payload_nonce(body.begin() + pos, body.begin() + pos + 16);
    const Bytes payload_key = ref_hkdf(*file_key, payload_nonce, "payload");
    const auto* sealed = reinterpret_cast<const uint8_t*>(body.data()) + pos + 16;
    const size_t sealed_len = body.size() - pos - 16;
    for (uint64_t index = 0, at = 0; at < sealed_len; ++index) {
        const size_t len = std::min<size_t>(65536 + 16, sealed_len - at);
        Bytes nonce(12, 0);
        for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<uint8_t>(index >> (8 * i));
        nonce[11] = at + len == sealed_len ? 1 : 0;
        const auto chunk = ref_chacha_open(payload_key, nonce, sealed + at, len);
        EXPECT_TRUE(chunk) << "chunk " << index;
        if (!chunk) return r;
        r.plaintext.insert(r.plaintext.end(), chunk->begin(), chunk->end());
        r.chunk_sizes.push_back(chunk->size());
        at += len;
    }
    return r;
}

class SnapshotFile : public ::testing::Test {
protected:
    fs::path snapshot() const { return dir_.path() / "brimel_vault.hold"; }
    Bytes commit_sample(const fs::path& path, int work_factor = kTestWorkFactor) {
        auto done = commit_snapshot(path, kKey, sample_contents(), work_factor);
        EXPECT_TRUE(done) << done.error();
        return read_all(path);
    }
    test::TempDir dir_;
};

TEST_F(SnapshotFile, CommitThenLoadGivesBackEveryEntryByteForByte) {
    for (int work_factor : {9, kTestWorkFactor}) {
        const Bytes file = commit_sample(snapshot(), work_factor);
        auto loaded = load_snapshot(snapshot(), kKey);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(*loaded, sample_contents()) << "work factor " << work_factor;
        EXPECT_EQ(loaded->clients.at(client_id_of("brimel")).store_created, (Timestamp{1'700'000'123, 999'999'999}));

        // 7 + header (149 with a one-digit work factor) + 16 + C + 16·k.
        const size_t c = compress(encode_client_table(sample_contents())).size();
        EXPECT_EQ(file.size(), 7 + (work_factor < 10 ? 149u : 150u) + 16 + c + 16) << "work factor " << work_factor;
    }
}

TEST_F(SnapshotFile, TwoCommitsOfTheSameDataDiffer) {
    const Bytes first = commit_sample(snapshot());
    const Bytes second = commit_sample(snapshot());
    ASSERT_EQ(first.size(), second.size());
    auto part = [](const Bytes& f, size_t at, size_t n) { return Bytes(f.begin() + at, f.begin() + at + n); };
    EXPECT_NE(part(first, kSalt, 22), part(second, kSalt, 22));    // scrypt_salt
    EXPECT_NE(part(first, kLine3, 43), part(second, kLine3, 43));  // wrapped file_key
    EXPECT_NE(part(first, kNonce, 16), part(second, kNonce, 16));  // payload_nonce
    EXPECT_NE(part(first, kPayload, first.size() - kPayload), part(second, kPayload, second.size() - kPayload));
    auto loaded = load_snapshot(snapshot(), kKey);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, sample_contents());
}

TEST_F(SnapshotFile, ASecondClientIsCarriedThrough) {
    SnapshotContents contents = sample_contents();
    ClientData other = client_with({{"other.key", text_bytes("other value")}}, Timestamp{5, 6});
    other.scan_interval = Timestamp{60, 0};
    other.last_scan = Timestamp{7, 8};
    other.entries.begin()->second.expiry = Timestamp{9, 10};
    contents.clients[client_id_of("other")] = other;
    ASSERT_TRUE(commit_snapshot(snapshot(), kKey, contents, kTestWorkFactor));
    auto loaded = load_snapshot(snapshot(), kKey);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, contents);
}

TEST_F(SnapshotFile, AFileDecryptsWithAnIndependentAgeReader) {
    const Bytes file = commit_sample(snapshot());
    const RefOpened opened = ref_open(file, kKey);
    EXPECT_EQ(opened.work_factor, kTestWorkFactor);
    EXPECT_EQ(opened.chunk_sizes.size(), 1u);
    auto table = decompress(opened.plaintext);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(*table, encode_client_table(sample_contents()));

    // The only client's id, at offset 8, is the first 24 bytes of HMAC-SHA512("brimel", "brimel").
    uint8_t mac[64];
    unsigned int len = 0;
    HMAC(EVP_sha512(), "brimel", 6, reinterpret_cast<const uint8_t*>("brimel"), 6, mac, &len);
    EXPECT_EQ(Bytes(table->begin() + 8, table->begin() + 32), Bytes(mac, mac + 24));
}

// The program's own work factor (512 MiB of scrypt memory), written and read back.
TEST_F(SnapshotFile, TheProgramsWorkFactorWritesAndReads) {
    auto done = commit_snapshot(snapshot(), kKey, sample_contents());
    ASSERT_TRUE(done) << done.error();
    const Bytes file = read_all(snapshot());
    EXPECT_EQ(std::string(file.begin() + kWorkFactor - 1, file.begin() + kWorkFactor + 3), " 19\n");
    auto loaded = load_snapshot(snapshot(), kKey);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, sample_contents());
    EXPECT_EQ(ref_open(file, kKey).work_factor, 19);
}

// A client table whose compressed state is exactly `target` bytes: one entry of random (so
// incompressible) bytes, its length searched for.
SnapshotContents contents_compressing_to(size_t target) {
    auto table_of = [](size_t n, size_t pad) {
        SnapshotContents s;
        s.clients[client_id_of("brimel")] =
            client_with({{"brimel.blob" + std::string(pad, 'p'), random_bytes(n, 7)}}, Timestamp{1, 2});
        return s;
    };
    // The size moves with the value's length, by 2 where a run-length byte is added: when the
    // target falls in such a gap, a longer key shifts the steps.
    for (size_t pad = 0; pad < 8; ++pad) {
        size_t n = target - 400;
        for (int step = 0; step < 20; ++step) {
            SnapshotContents s = table_of(n, pad);
            const size_t size = compress(encode_client_table(s)).size();
            if (size == target) return s;
            n += target - size;  // wraps correctly when size > target
        }
    }
    ADD_FAILURE() << "no table compresses to " << target;
    return {};
}

TEST_F(SnapshotFile, ChunksAreCutAt64KiBOfCompressedState) {
    struct Case {
        size_t compressed;
        size_t file_size;
        std::vector<size_t> chunks;
    };
    const std::vector<Case> cases = {
        {65536, 7 + 150 + 16 + 65552, {65536}},
        {65537, 7 + 150 + 16 + 65537 + 32, {65536, 1}},
    };
    for (const auto& c : cases) {
        const SnapshotContents contents = contents_compressing_to(c.compressed);
        ASSERT_TRUE(commit_snapshot(snapshot(), kKey, contents, kTestWorkFactor));
        const Bytes file = read_all(snapshot());
        EXPECT_EQ(file.size(), c.file_size);
        const RefOpened opened = ref_open(file, kKey);
        EXPECT_EQ(opened.chunk_sizes, c.chunks);
        auto loaded = load_snapshot(snapshot(), kKey);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(*loaded, contents);
    }

    // With one full chunk, bytes appended either leave no room for a tag or fail to authenticate.
    ASSERT_TRUE(commit_snapshot(snapshot(), kKey, contents_compressing_to(65536), kTestWorkFactor));
    const Bytes full = read_all(snapshot());
    const std::string age = "inner error occurred(invalid file failed to decode/decrypt age content ";
    struct Appended {
        size_t bytes;
        std::string expected;
    };
    for (const auto& a : std::vector<Appended>{{1, age + "BufferBadLength)"},
                                               {16, age + "BufferBadLength)"},
                                               {17, age + "BadChunk)"}}) {
        Bytes longer = full;
        longer.insert(longer.end(), a.bytes, 0x5A);
        write_all(snapshot(), longer);
        auto loaded = load_snapshot(snapshot(), kKey);
        ASSERT_FALSE(loaded) << a.bytes;
        EXPECT_EQ(loaded.error(), a.expected) << a.bytes;
    }
}

// A container around an age body of any plaintext, to reach the checks behind the encryption.
Bytes file_with_plaintext(const Bytes& plaintext) {
    Bytes file = {'P', 'A', 'R', 'T', 'I', 3, 0};
    auto body = seal_age_body(kKey, plaintext, kTestWorkFactor);
    EXPECT_TRUE(body);
    file.insert(file.end(), body->begin(), body->end());
    return file;
}

TEST_F(SnapshotFile, EveryLoadFailureHasItsText) {
    const Bytes valid = commit_sample(dir_.path() / "valid.hold");
    ASSERT_EQ(valid.size() > kPayload, true);
    const std::string age = "inner error occurred(invalid file failed to decode/decrypt age content ";

    auto edit = [](size_t at, std::string_view with) {
        return [at, with = std::string(with)](Bytes& f) { std::copy(with.begin(), with.end(), f.begin() + at); };
    };
    auto flip = [](size_t at) { return [at](Bytes& f) { f[at] ^= 0x01; }; };
    auto change_char = [](size_t at) { return [at](Bytes& f) { f[at] = f[at] == 'A' ? 'B' : 'A'; }; };
    auto both = [](std::function<void(Bytes&)> a, std::function<void(Bytes&)> b) {
        return [a, b](Bytes& f) { a(f); b(f); };
    };
    auto plaintext = [](Bytes p) { return [p](Bytes& f) { f = file_with_plaintext(p); }; };
    // '/' leaves non-zero low bits in the last character of a 22- or 43-character field.
    const auto noncanonical_salt = edit(kSalt + 21, "/");
    const auto noncanonical_wrapped = edit(kLine3 + 42, "/");

    Bytes bad_option_table = encode_client_table(sample_contents());
    bad_option_table.back() = 2;  // last_scan's option byte

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;  // applied to a valid file; none: the case lays its own path
        std::string expected;
        StoreKey key = kKey;
        std::function<void(const fs::path&)> lay = nullptr;
    };
    auto path_of = [&](size_t i) { return dir_.path() / ("case" + std::to_string(i) + ".hold"); };
    const fs::path absent = path_of(0);
    const std::vector<Case> cases = {
        {"nothing at the path", nullptr, "snapshot file is missing (" + absent.string() + ")", kKey,
         [](const fs::path&) {}},
        {"a path that cannot be read", nullptr,
         "inner error occurred(I/O error: " + std::string(std::strerror(EISDIR)) + ")", kKey,
         [](const fs::path& p) { fs::create_directory(p); }},
        {"172 bytes, whatever they hold", [](Bytes& f) { f.resize(172); }, "inner error occurred(invalid file not a snapshot)"},
        {"another magic", edit(4, "X"), "inner error occurred(invalid file not a snapshot)"},
        {"format version 02 00", edit(5, "\x02"),
         "inner error occurred(invalid file unsupported version: expected [3, 0], found [2, 0])"},
        {"format version 03 01", edit(6, "\x01"),
         "inner error occurred(invalid file unsupported version: expected [3, 0], found [3, 1])"},
        {"not an age file", edit(7, "b"), age + "UnknownFormat)"},
        {"age version 2", edit(7 + 19, "v2"), age + "UnsupportedAgeVersion)"},
        {"another recipient type", edit(kLine2, "-> X25519 "), age + "UnsupportedAgeRecipient)"},
        {"salt with non-zero leftover bits", noncanonical_salt, age + "BadAgeFormat)"},
        {"salt with padding", edit(kSalt + 20, "=="), age + "BadAgeFormat)"},
        {"no space before the work factor", edit(kWorkFactor - 1, "_"), age + "BadAgeFormat)"},
        {"a work factor that is not a number", edit(kWorkFactor, "1x"), age + "BadAgeFormat)"},
        {"a three-digit work factor", [](Bytes& f) { f.insert(f.begin() + kWorkFactor, '1'); }, age + "BadAgeFormat)"},
        {"a work factor with a leading zero", edit(kWorkFactor, "09"), age + "BadAgeFormat)"},
        {"work factor 00", edit(kWorkFactor, "00"), age + "BadAgeFormat)"},
        {"work factor 0", [](Bytes& f) { f.erase(f.begin() + kWorkFactor, f.begin() + kWorkFactor + 2); f.insert(f.begin() + kWorkFactor, '0'); },
         age + "BadAgeFormat)"},
        {"the salt is checked before the work factor", both(noncanonical_salt, edit(kWorkFactor, "24")),
         age + "BadAgeFormat)"},
        // Before anything else that follows: line 3 is broken and the key is wrong too.
        {"work factor 24", both(edit(kWorkFactor, "24"), noncanonical_wrapped),
         age + "WorkFactorTooBig { required: 24, allowed: 23 })", key_of(0x99)},
        {"work factor 99", edit(kWorkFactor, "99"), age + "WorkFactorTooBig { required: 99, allowed: 23 })"},
        // 23 passes the header check: the load stops at line 3, before any key stretching.
        {"work factor 23 is accepted", both(edit(kWorkFactor, "23"), noncanonical_wrapped), age + "BadAgeFormat)"},
        {"wrapped key with non-zero leftover bits", noncanonical_wrapped, age + "BadAgeFormat)"},
        {"line 3 without its LF", edit(kLine3 + 43, "A"), age + "BadAgeFormat)"},
        {"a wrong store key", [](Bytes&) {}, age + "BadFileKey)", key_of(0x41)},
        {"another scrypt salt", change_char(kSalt), age + "BadFileKey)"},
        {"a changed wrapped file key", change_char(kLine3), age + "BadFileKey)"},
        {"line 4 without its prefix", edit(kLine4, "-- -"), age + "BadAgeFormat)"},
        {"a MAC with non-zero leftover bits", edit(kMac + 42, "/"), age + "BadAgeFormat)"},
        {"a changed header MAC", change_char(kMac), age + "BadHeaderMac)"},
        {"the MAC is checked before the end of line 4", both(change_char(kMac), edit(kNonce - 1, "x")),
         age + "BadHeaderMac)"},
        {"line 4 without its LF", edit(kNonce - 1, "x"), age + "BadAgeFormat)"},
        {"a payload shorter than one tag", [](Bytes& f) { f.resize(kPayload + 15); }, age + "BufferBadLength)"},
        {"a changed payload byte", flip(kPayload + 3), age + "BadChunk)"},
        {"a changed payload nonce", flip(kNonce), age + "BadChunk)"},
        {"a changed tag", [](Bytes& f) { f.back() ^= 0x80; }, age + "BadChunk)"},
        {"a byte appended", [](Bytes& f) { f.push_back(0); }, age + "BadChunk)"},
        {"compressed state cut inside its literals", plaintext({0x30, 'a', 'b'}),
         "inner error occurred(corrupted file: decompression failed: Unexpected End)"},
        {"compressed state with match offset 0", plaintext({0x10, 'a', 0x00, 0x00}),
         "inner error occurred(corrupted file: decompression failed: Invalid Duplicate)"},
        {"a client table cut short", plaintext(compress(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0xAA})),
         "inner error occurred(corrupted file: unexpected end of the client table)"},
        {"a client table with option byte 2", plaintext(compress(bad_option_table)),
         "inner error occurred(corrupted file: invalid option tag 2)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path path = path_of(i);
        Bytes file = valid;
        if (c.lay) {
            c.lay(path);
        } else {
            c.damage(file);
            write_all(path, file);
        }
        auto loaded = load_snapshot(path, c.key);
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error(), c.expected) << c.what;
        if (!c.lay) EXPECT_EQ(read_all(path), file) << c.what << ": a load never touches the file";
    }

    // Bytes after the client table, inside the plaintext, are ignored.
    Bytes longer_table = encode_client_table(sample_contents());
    longer_table.insert(longer_table.end(), {9, 9, 9, 2, 0xFF});
    write_all(snapshot(), file_with_plaintext(compress(longer_table)));
    auto loaded = load_snapshot(snapshot(), kKey);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, sample_contents());
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SnapshotFile, CommitCreatesPrivateFoldersAndFileAndLeavesNoTemporaryFile) {
    const fs::path path = dir_.path() / "roaming" / "com.pellovara.brimel" / "brimel_vault.hold";
    commit_sample(path);
    EXPECT_EQ(mode_of(dir_.path() / "roaming"), 0700u);
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    commit_sample(path);  // a second commit replaces the file
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"brimel_vault.hold"});
}

TEST_F(SnapshotFile, AFailedCommitAnswersItsErrorAndRemovesItsTemporaryFile) {
    // The snapshot path is a folder that holds a file: the rename cannot replace it.
    const fs::path folder_in_the_way = dir_.path() / "brimel_vault.hold";
    fs::create_directory(folder_in_the_way);
    write_all(folder_in_the_way / "keep", text_bytes("x"));
    // A regular file where a folder should be created.
    write_all(dir_.path() / "plain-file", text_bytes("x"));

    struct Case {
        const char* what;
        fs::path path;
        std::string expected;
        int work_factor = kTestWorkFactor;
    };
    const std::vector<Case> cases = {
        {"a work factor no load accepts", dir_.path() / "new.hold", "scrypt work factor 24 is outside 1 to 23", 24},
        {"no parent folder", fs::path(), "snapshot file is missing (Parent directory of snapshot file does not exist)"},
        {"a folder that cannot be created", dir_.path() / "plain-file" / "sub" / "brimel_vault.hold",
         "snapshot file is missing (Could not create snapshot file)"},
        {"a rename that fails", folder_in_the_way,
         "inner error occurred(I/O error: " + std::string(std::strerror(EISDIR)) + ")"},
    };
    for (const auto& c : cases) {
        auto done = commit_snapshot(c.path, kKey, sample_contents(), c.work_factor);
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error(), c.expected) << c.what;
    }
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"brimel_vault.hold", "plain-file"}));
    EXPECT_EQ(names_in(folder_in_the_way), std::vector<std::string>{"keep"});
}

// A commit that finds no room for its file (no file may grow past a few bytes): the file helper's
// text, the earlier snapshot loads as it was, no temporary file stays, and the same commit goes
// through once there is room.
TEST_F(SnapshotFile, ACommitWithoutRoomKeepsTheEarlierSnapshotAndGoesThroughLater) {
    SnapshotContents changed = sample_contents();
    changed.clients[client_id_of("brimel")].entries[text_bytes("brimel.notion_api_key")] = {text_bytes("secret_n"),
                                                                                            std::nullopt};
    changed.clients[client_id_of("brimel")].entries.erase(text_bytes("brimel.odd"));
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier snapshot" : "no snapshot yet");
        test::TempDir dir;
        const fs::path path = dir.path() / "brimel_vault.hold";
        if (earlier) ASSERT_TRUE(commit_snapshot(path, kKey, sample_contents(), kTestWorkFactor));
        {
            test::FileSizeLimit no_room(64);
            auto done = commit_snapshot(path, kKey, changed, kTestWorkFactor);
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), "inner error occurred(I/O error: " + std::string(std::strerror(EFBIG)) + ")");
        }
        if (earlier) {
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"brimel_vault.hold"});
            auto loaded = load_snapshot(path, kKey);
            ASSERT_TRUE(loaded) << loaded.error();
            EXPECT_EQ(*loaded, sample_contents());
        } else {
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
        }

        ASSERT_TRUE(commit_snapshot(path, kKey, changed, kTestWorkFactor));
        auto loaded = load_snapshot(path, kKey);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(*loaded, changed);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"brimel_vault.hold"});
    }
}

// ---- the client table codec ----

// Builds table bytes field by field, apart from the codec under test.
struct TableBytes {
    Bytes b;
    TableBytes& u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    TableBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    TableBytes& byte(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    TableBytes& raw(std::span<const uint8_t> v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    TableBytes& str(std::string_view s) { return u64(s.size()).raw(text_bytes(s)); }
    TableBytes& client(std::string_view name, uint64_t entries) { return raw(client_id_of(name)).u64(0).u64(0).u64(entries); }
    TableBytes& entry(std::string_view k, std::string_view v) { return str(k).str(v).byte(0); }
    TableBytes& tail(uint64_t s, uint32_t ns) { return byte(0).u64(s).u32(ns).byte(0); }  // no interval, created, no scan
};

TEST(ClientTable, EncodesTheFixedLittleEndianLayout) {
    SnapshotContents empty;
    empty.clients[client_id_of("brimel")] = client_with({}, Timestamp{0x0102030405060708, 0x0A0B0C0D});
    const Bytes empty_table = encode_client_table(empty);
    EXPECT_EQ(empty_table.size(), 70u);
    EXPECT_EQ(empty_table, TableBytes{}.u64(1).client("brimel", 0).tail(0x0102030405060708, 0x0A0B0C0D).b);

    SnapshotContents one;
    one.clients[client_id_of("brimel")] =
        client_with({{"brimel.extension_secret", text_bytes("0123456789abcdef0123456789abcdef")}}, Timestamp{3, 4});
    const Bytes one_table = encode_client_table(one);
    EXPECT_EQ(one_table.size(), 70u + 17 + 23 + 32);
    EXPECT_EQ(one_table, TableBytes{}
                             .u64(1)
                             .client("brimel", 1)
                             .entry("brimel.extension_secret", "0123456789abcdef0123456789abcdef")
                             .tail(3, 4)
                             .b);

    ClientData all;
    all.entries[text_bytes("k")] = StoreEntry{text_bytes("v"), Timestamp{5, 6}};
    all.scan_interval = Timestamp{7, 8};
    all.store_created = Timestamp{9, 10};
    all.last_scan = Timestamp{11, 12};
    SnapshotContents every_option;
    every_option.clients[client_id_of("x")] = all;
    EXPECT_EQ(encode_client_table(every_option), TableBytes{}
                                                     .u64(1)
                                                     .client("x", 1)
                                                     .str("k")
                                                     .str("v")
                                                     .byte(1).u64(5).u32(6)
                                                     .byte(1).u64(7).u32(8)
                                                     .u64(9).u32(10)
                                                     .byte(1).u64(11).u32(12)
                                                     .b);
}

TEST(ClientTable, DecodesAndRefusesWhatDoesNotFit) {
    auto brimel_with = [](std::initializer_list<std::pair<std::string, std::string>> entries, Timestamp created) {
        SnapshotContents s;
        ClientData c;
        for (const auto& [k, v] : entries) c.entries[text_bytes(k)] = StoreEntry{text_bytes(v), std::nullopt};
        c.store_created = created;
        s.clients[client_id_of("brimel")] = c;
        return s;
    };
    const uint64_t max_seconds = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* what;
        Bytes table;
        Result<SnapshotContents> expected;
    };
    const std::vector<Case> cases = {
        {"no clients", TableBytes{}.u64(0).b, SnapshotContents{}},
        {"bytes after the table are ignored", TableBytes{}.u64(1).client("brimel", 0).tail(1, 2).byte(7).b,
         brimel_with({}, {1, 2})},
        {"nanoseconds of a second or more are carried", TableBytes{}.u64(1).client("brimel", 0).tail(1, 2'500'000'000).b,
         brimel_with({}, {3, 500'000'000})},
        {"the latest second of the platform", TableBytes{}.u64(1).client("brimel", 0).tail(max_seconds, 999'999'999).b,
         brimel_with({}, {max_seconds, 999'999'999})},
        {"a timestamp beyond the platform's range",
         TableBytes{}.u64(1).client("brimel", 0).tail(max_seconds, 1'000'000'000).b, fail("timestamp out of range")},
        {"an interval beyond its range",
         TableBytes{}.u64(1).client("brimel", 0).byte(1).u64(~uint64_t{0}).u32(1'000'000'000).u64(0).u32(0).byte(0).b,
         fail("interval out of range")},
        {"a later entry with the same key replaces the earlier",
         TableBytes{}.u64(1).client("brimel", 2).entry("brimel.a", "old").entry("brimel.a", "new").tail(0, 0).b,
         brimel_with({{"brimel.a", "new"}}, {0, 0})},
        {"a later client with the same id replaces the earlier",
         TableBytes{}.u64(2).client("brimel", 1).entry("k", "v").tail(0, 0).client("brimel", 0).tail(4, 0).b,
         brimel_with({}, {4, 0})},
        {"an option byte of 2", TableBytes{}.u64(1).client("brimel", 1).str("k").str("v").byte(2).b,
         fail("invalid option tag 2")},
        {"vault keys", TableBytes{}.u64(1).raw(client_id_of("brimel")).u64(1).b,
         fail("client data with vault keys is not supported")},
        {"vaults", TableBytes{}.u64(1).raw(client_id_of("brimel")).u64(0).u64(1).b,
         fail("client data with vaults is not supported")},
        {"a length beyond the end", TableBytes{}.u64(1).client("brimel", 1).u64(~uint64_t{0}).b,
         fail("unexpected end of the client table")},
        {"a count beyond the end", TableBytes{}.u64(~uint64_t{0}).b, fail("unexpected end of the client table")},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_client_table(c.table), c.expected) << c.what;

    // Every strict prefix of a table is cut short somewhere.
    SnapshotContents full = brimel_with({{"brimel.a", "1"}, {"brimel.b", "22"}}, {5, 6});
    full.clients[client_id_of("brimel")].last_scan = Timestamp{7, 8};
    const Bytes table = encode_client_table(full);
    EXPECT_EQ(decode_client_table(table), full);
    for (size_t n = 0; n < table.size(); ++n)
        EXPECT_EQ(decode_client_table(std::span(table).first(n)), fail("unexpected end of the client table")) << n;
}

TEST(Base64Unpadded, AcceptsOnlyTheCanonicalForm) {
    struct Case {
        std::string text;
        std::optional<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"", Bytes{}},
        {"QQ", Bytes{'A'}},
        {"QUE", Bytes{'A', 'A'}},
        {"QUFB", Bytes{'A', 'A', 'A'}},
        {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
        {"QR", std::nullopt},      // leftover bits not zero
        {"QUF", std::nullopt},     // leftover bits not zero
        {"QQ==", std::nullopt},    // padding
        {"Q", std::nullopt},       // no whole byte
        {"-_8", std::nullopt},     // URL-safe alphabet
        {"QU FB", std::nullopt},   // white space
        {"QUFB\n", std::nullopt},  // line break
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64_unpadded(c.text), c.expected) << c.text;
    const Bytes all = random_bytes(100, 3);
    for (size_t n = 0; n <= all.size(); ++n) {
        const std::string encoded = encode_base64_unpadded(std::span(all).first(n));
        EXPECT_EQ(encoded.find('='), std::string::npos);
        EXPECT_EQ(decode_base64_unpadded(encoded), Bytes(all.begin(), all.begin() + n)) << n;
    }
}

}  // namespace
}  // namespace brimel::secrets
