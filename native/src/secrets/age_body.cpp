/*
 * Seals and opens data in the age v1 format with a single scrypt passphrase stanza. The passphrase
 * and a salt give a wrap key, which encrypts a random file key; from the file key come one key for
 * the header's MAC and one for the payload. Sealing writes the header, a nonce and then the
 * encrypted chunks. Opening walks the same layout with one moving position, and returns plaintext
 * only once the header MAC and each chunk have been verified.
 */
#include "secrets/age_body.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace brimel::secrets {
namespace {

using Key32 = std::array<uint8_t, 32>;
using FileKey = std::array<uint8_t, 16>;

// The shortest header, with a one-digit work factor and no payload: 22 bytes for the version line,
// 35 for the stanza line (10 + 22 + 1 + 1 + 1), 44 for the wrapped key and 48 for the MAC line
// make 149.
constexpr size_t kMinBodySize = 149;
constexpr size_t kSaltSize = 16;
// Unpadded base64 carries 6 bits a character: 16 bytes are 128 bits, so 22 characters; 32 bytes
// are 256 bits, so 43.
constexpr size_t kSaltChars = 22;
constexpr size_t kKeyChars = 43;  // 32 bytes
constexpr size_t kNonceSize = 16;
constexpr size_t kSealedChunkSize = kAgeChunkSize + kAgeTagSize;
constexpr std::string_view kAgeVersionPrefix = "age-encryption.org/";  // the 19 bytes before "v1"
constexpr std::string_view kScryptStanzaPrefix = "-> scrypt ";
constexpr std::string_view kMacLinePrefix = "--- ";
// What every malformed header answers: the file is no age body this reader opens.
constexpr const char* kBadAgeFormat = "BadAgeFormat";

// Called on entry by the functions that other files can reach and that need libsodium set up; a
// repeated sodium_init does nothing and answers 1, which passes.
void ensure_sodium() {
    if (sodium_init() < 0) std::abort();  // libsodium cannot work at all: nothing sensible remains
}

// Zeroes a key buffer on whichever return leaves the scope. It holds a reference, so the buffer
// must be declared before its guard. sodium_memzero is used because a plain memset on a dying
// buffer may be optimised away.
template <class Buffer>
class WipeOnExit {
public:
    explicit WipeOnExit(Buffer& b) : b_(b) {}
    ~WipeOnExit() { sodium_memzero(b_.data(), b_.size()); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Buffer& b_;
};

std::span<const uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// scrypt with r = 8, p = 1 and a memory cap computed from the work factor (OpenSSL refuses any
// N above its small default cap otherwise).
bool derive_wrap_key(std::span<const uint8_t> passphrase, std::span<const uint8_t> salt, int work_factor, Key32& out) {
    // At 30 the sum is about 2^40 bytes, well inside 64 bits. For a work factor of 18, N is 262144
    // and the cap comes to 268442624 bytes, about 256 MiB.
    if (work_factor < 1 || work_factor > 30) return false;  // keeps the memory sum below in range
    const uint64_t n = uint64_t{1} << work_factor;
    const uint64_t r = 8, p = 1;
    // OpenSSL needs 128·r·p bytes for B and 128·r·(N + 2) for V; a page of slack on top.
    const uint64_t maxmem = 128 * r * (n + 2 + p) + 4096;
    // The format puts its label in front of the random salt; scrypt gets the two joined as its
    // salt, so both directions must build it alike.
    std::string salted(kAgeScryptLabel);
    salted.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    return EVP_PBE_scrypt(reinterpret_cast<const char*>(passphrase.data()), passphrase.size(),
                          reinterpret_cast<const unsigned char*>(salted.data()), salted.size(), n, r, p, maxmem,
                          out.data(), out.size()) == 1;
}

bool hkdf_sha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::string_view info, Key32& out) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf) return false;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context keeps its own reference to the algorithm, so this one can go at once, before the
    // early return below.
    EVP_KDF_free(kdf);
    if (!ctx) return false;
    // Room for the digest, key, salt and info and for the end marker that OpenSSL reads up to; i
    // closes the gap when there is no salt.
    OSSL_PARAM params[5];
    size_t i = 0;
    params[i++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0);
    params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(ikm.data()), ikm.size());
    // Without a salt HKDF uses a block of zeros, as the header key wants.
    if (!salt.empty())
        params[i++] =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()), salt.size());
    params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
    params[i] = OSSL_PARAM_construct_end();
    const bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

bool hmac_sha256(const Key32& key, std::span<const uint8_t> message, Key32& out) {
    size_t len = 0;
    return EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), message.data(),
                     message.size(), out.data(), out.size(), &len) != nullptr &&
           len == out.size();
}

// STREAM nonce: the chunk index as 11 big-endian bytes, then the last-chunk flag.
std::array<uint8_t, 12> chunk_nonce(uint64_t index, bool last) {
    std::array<uint8_t, 12> nonce{};
    // The lowest byte lands in nonce[10] and the highest in nonce[3]; the first three stay zero.
    // Index 258 gives nonce[9] = 1 and nonce[10] = 2.
    for (size_t i = 0; i < 8; ++i) nonce[10 - i] = static_cast<uint8_t>(index >> (8 * i));
    nonce[11] = last ? 1 : 0;
    return nonce;
}

// A slice that stops at the end of the text instead of throwing.
std::string_view slice(std::string_view text, size_t pos, size_t len) {
    // An empty slice differs from whatever the caller expects there, so a truncated header fails
    // its comparison or size check.
    return pos >= text.size() ? std::string_view{} : text.substr(pos, len);
}

// Decimal without leading zeros, as the format writes it; 0 is no work factor at all.
std::optional<int> parse_work_factor(std::string_view digits) {
    // Two digits keep the value at 99 or less, so the sum cannot overflow. "18" gives 1 * 10 + 8 =
    // 18, while "08" is refused.
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

void wipe(Bytes& bytes) {
    // Zeroed before the clear, which only sets the size to 0 and would leave the contents in
    // memory.
    sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
}

std::string encode_base64_unpadded(std::span<const uint8_t> bytes) {
    ensure_sodium();
    // The length macro counts the terminating NUL: 16 bytes ask for 23 characters and end as 22.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<Bytes> decode_base64_unpadded(std::string_view text) {
    ensure_sodium();
    // Three bytes for four characters, rounded down, and one to spare: 22 characters get 17 bytes
    // of room for the 16 they hold.
    Bytes out(text.size() * 3 / 4 + 1);
    size_t len = 0;
    const char* end = nullptr;
    // libsodium refuses non-zero leftover bits and a lone last character itself; it stops
    // quietly at the first character outside the alphabet ("=" included), hence the end check.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

Result<Bytes> seal_age_body(std::span<const uint8_t> passphrase, std::span<const uint8_t> plaintext, int work_factor) {
    ensure_sodium();
    FileKey file_key;
    Key32 wrap_key, hmac_key, payload_key, mac;
    WipeOnExit w1(file_key);
    WipeOnExit w2(wrap_key), w3(hmac_key), w4(payload_key);
    std::array<uint8_t, kSaltSize> salt;
    std::array<uint8_t, kNonceSize> payload_nonce;
    // File key, salt and payload nonce are drawn anew for each body, so sealing the same plaintext
    // twice gives different bytes and different keys.
    randombytes_buf(file_key.data(), file_key.size());
    randombytes_buf(salt.data(), salt.size());
    randombytes_buf(payload_nonce.data(), payload_nonce.size());

    if (!derive_wrap_key(passphrase, salt, work_factor, wrap_key)) return fail("scrypt key derivation failed");
    // The format fixes this nonce at zero. The wrap key comes from a fresh salt and encrypts just
    // this one message, so the pair of key and nonce isn't reused.
    std::array<uint8_t, 12> zero_nonce{};
    // The 16 bytes of the file key and a 16-byte tag.
    std::array<uint8_t, 32> wrapped;
    crypto_aead_chacha20poly1305_ietf_encrypt(wrapped.data(), nullptr, file_key.data(), file_key.size(), nullptr, 0,
                                              nullptr, zero_nonce.data(), wrap_key.data());
    if (!hkdf_sha256(file_key, {}, "header", hmac_key) || !hkdf_sha256(file_key, payload_nonce, "payload", payload_key))
        return fail("HKDF failed");

    std::string header;
    header.append(kAgeVersionLine).push_back('\n');
    header.append(kScryptStanzaPrefix).append(encode_base64_unpadded(salt));
    header.append(" ").append(std::to_string(work_factor)).push_back('\n');
    header.append(encode_base64_unpadded(wrapped)).push_back('\n');
    // The MAC covers the header through these three dashes and not the space after them, so the
    // space is appended only once the MAC has been computed.
    header.append("---");
    if (!hmac_sha256(hmac_key, as_bytes(header), mac)) return fail("HMAC failed");
    header.append(" ").append(encode_base64_unpadded(mac)).push_back('\n');

    // Rounds up: exactly kAgeChunkSize bytes make one chunk, one byte more makes two. Empty
    // plaintext still gets one chunk, which holds nothing but its tag and proves that the payload
    // is meant to be empty.
    const size_t chunks = plaintext.empty() ? 1 : (plaintext.size() + kAgeChunkSize - 1) / kAgeChunkSize;
    Bytes body;
    body.reserve(header.size() + kNonceSize + plaintext.size() + chunks * kAgeTagSize);
    body.insert(body.end(), header.begin(), header.end());
    body.insert(body.end(), payload_nonce.begin(), payload_nonce.end());
    for (size_t i = 0; i < chunks; ++i) {
        const size_t start = i * kAgeChunkSize;
        const size_t len = std::min(kAgeChunkSize, plaintext.size() - start);
        // The flag goes into the nonce of the final chunk alone, which lets the reader notice a
        // payload cut off at a chunk boundary.
        const auto nonce = chunk_nonce(i, i + 1 == chunks);
        const size_t at = body.size();
        body.resize(at + len + kAgeTagSize);
        crypto_aead_chacha20poly1305_ietf_encrypt(body.data() + at, nullptr, plaintext.data() + start, len, nullptr, 0,
                                                  nullptr, nonce.data(), payload_key.data());
    }
    return body;
}

Result<Bytes> open_age_body(std::span<const uint8_t> body, std::span<const uint8_t> passphrase, int max_work_factor) {
    ensure_sodium();
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (body.size() < kMinBodySize) return fail("BufferBadLength");

    // Line 1: the version line.
    if (!text.starts_with(kAgeVersionPrefix)) return fail("UnknownFormat");
    size_t pos = kAgeVersionPrefix.size();
    if (slice(text, pos, 3) != "v1\n") return fail("UnsupportedAgeVersion");
    pos += 3;

    // Line 2: the scrypt stanza.
    if (slice(text, pos, kScryptStanzaPrefix.size()) != kScryptStanzaPrefix) return fail("UnsupportedAgeRecipient");
    pos += kScryptStanzaPrefix.size();
    // Salt, wrapped key and MAC have fixed widths, so each is cut by length and the separator
    // after it is then checked; a longer field fails at that separator.
    const auto salt = decode_base64_unpadded(slice(text, pos, kSaltChars));
    if (!salt || salt->size() != kSaltSize) return fail(kBadAgeFormat);
    pos += kSaltChars;
    if (slice(text, pos, 1) != " ") return fail(kBadAgeFormat);
    ++pos;
    const size_t line_end = text.find('\n', pos);
    if (line_end == std::string_view::npos) return fail(kBadAgeFormat);
    const auto work_factor = parse_work_factor(slice(text, pos, line_end - pos));
    if (!work_factor) return fail(kBadAgeFormat);
    // Checked before scrypt runs: the number comes from the body and sets how much memory and time
    // the derivation takes.
    if (*work_factor > max_work_factor)
        return fail("WorkFactorTooBig { required: " + std::to_string(*work_factor) +
                    ", allowed: " + std::to_string(max_work_factor) + " }");
    pos = line_end + 1;

    // Line 3: the wrapped file key; the wrap key must open it.
    const auto wrapped = decode_base64_unpadded(slice(text, pos, kKeyChars));
    if (!wrapped || wrapped->size() != 32 || slice(text, pos + kKeyChars, 1) != "\n") return fail(kBadAgeFormat);
    pos += kKeyChars + 1;
    Key32 wrap_key, hmac_key, payload_key, mac;
    FileKey file_key;
    WipeOnExit w1(file_key);
    WipeOnExit w2(wrap_key), w3(hmac_key), w4(payload_key);
    const std::array<uint8_t, 12> zero_nonce{};
    // A wrong passphrase and a damaged wrapped key look the same here. A work factor above 30 that
    // the caller's limit let through ends here too, since derive_wrap_key refuses it.
    if (!derive_wrap_key(passphrase, *salt, *work_factor, wrap_key) ||
        crypto_aead_chacha20poly1305_ietf_decrypt(file_key.data(), nullptr, nullptr, wrapped->data(), wrapped->size(),
                                                  nullptr, 0, zero_nonce.data(), wrap_key.data()) != 0)
        return fail("BadFileKey");

    // Line 4: the header MAC over everything through "---".
    if (slice(text, pos, kMacLinePrefix.size()) != kMacLinePrefix) return fail(kBadAgeFormat);
    // Through "---" without the space, the same bytes that seal_age_body authenticates.
    const size_t mac_covered = pos + 3;
    pos += kMacLinePrefix.size();
    const auto header_mac = decode_base64_unpadded(slice(text, pos, kKeyChars));
    if (!header_mac || header_mac->size() != 32) return fail(kBadAgeFormat);
    // The MAC key hangs on the file key, so this check can only follow the unwrapping.
    // sodium_memcmp takes the same time wherever the first difference lies.
    if (!hkdf_sha256(file_key, {}, "header", hmac_key) || !hmac_sha256(hmac_key, body.first(mac_covered), mac) ||
        sodium_memcmp(mac.data(), header_mac->data(), mac.size()) != 0)
        return fail("BadHeaderMac");
    pos += kKeyChars;
    if (slice(text, pos, 1) != "\n") return fail(kBadAgeFormat);
    ++pos;

    // Payload: the nonce, then chunks whose boundaries follow from the length alone.
    if (body.size() - pos < kNonceSize) return fail("BufferBadLength");
    const auto payload_nonce = body.subspan(pos, kNonceSize);
    const auto sealed = body.subspan(pos + kNonceSize);
    const size_t n = sealed.size();
    // A lone chunk may be as short as its tag, which is empty plaintext. After full chunks, a
    // remainder must be longer than a tag, because an empty chunk is allowed only as the whole
    // payload. This also keeps the length minus the tag below from going negative.
    if (n < kSealedChunkSize ? n < kAgeTagSize : (n % kSealedChunkSize != 0 && n % kSealedChunkSize <= kAgeTagSize))
        return fail("BufferBadLength");
    if (!hkdf_sha256(file_key, payload_nonce, "payload", payload_key)) return fail("BadChunk");

    Bytes plain;
    // The plaintext is shorter than n, so the resizes below don't reallocate and leave copies of
    // it in freed memory.
    plain.reserve(n);
    size_t index = 0;
    for (size_t at = 0; at < n; at += kSealedChunkSize, ++index) {
        const size_t len = std::min(kSealedChunkSize, n - at);
        // Taken from the position, not from the data: if trailing chunks were removed, the chunk
        // now at the end was sealed with flag 0, is opened with flag 1 and fails its tag.
        const bool last = at + len == n;
        const auto nonce = chunk_nonce(index, last);
        const size_t out_at = plain.size();
        plain.resize(out_at + len - kAgeTagSize);
        if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data() + out_at, nullptr, nullptr, sealed.data() + at, len,
                                                      nullptr, 0, nonce.data(), payload_key.data()) != 0) {
            // Earlier chunks have been decrypted by now; they are erased so that a failed body
            // yields no partial plaintext.
            wipe(plain);
            return fail("BadChunk");
        }
    }
    return plain;
}

}  // namespace brimel::secrets
