/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL, and turns passwords into the
 * 32-byte keys this takes. A sealed blob carries its nonce in front and its tag behind, so opening
 * it needs only the key; the Base64 variant decodes first and passes the bytes on. Salts travel as
 * hex text, which the key derivation decodes again before use. Failures come back as fixed texts,
 * and the plaintext or key bytes left by a failed decryption or derivation are wiped first.
 */
#include "crypto.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <limits>
#include <memory>

#include "util/text.hpp"

namespace brimel {

namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pair read as an unsigned base-16 number: an optional leading '+', then at least one digit.
uint8_t read_pair(std::string_view pair) {
    // Only one sign is dropped: "+7" gives 7, while "+" alone and "++" give 0.
    if (!pair.empty() && pair.front() == '+') pair.remove_prefix(1);
    if (pair.empty()) return 0;
    int value = 0;
    for (char c : pair) {
        int d = hex_digit(c);
        if (d < 0) return 0;
        value = value * 16 + d;
    }
    // At most two digits get here, so the value is at most 255 and the cast loses nothing.
    return static_cast<uint8_t>(value);
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

std::string hex_encode(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::vector<uint8_t> hex_decode(std::string_view text) {
    std::vector<uint8_t> out;
    // Rounded up for a lone last character: "abc" gives two bytes, 0xab and 0x0c.
    out.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) out.push_back(read_pair(text.substr(i, 2)));
    return out;
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 32> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return hex_encode(digest);
}

std::string generate_salt() {
    std::array<uint8_t, 16> bytes{};
    // Should the OpenSSL source fail, libsodium's draws from the same system source.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // A negative result is the only failure; 1 means libsodium was initialised before. With no
        // random source left the process ends, as the zeroed array must not pass for a salt.
        if (sodium_init() < 0) std::abort();
        randombytes_buf(bytes.data(), bytes.size());
    }
    return hex_encode(bytes);
}

Result<std::vector<uint8_t>> encrypt_bytes(const CryptoKey& key, std::string_view plaintext) {
    return encrypt_bytes(key, std::span(reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size()));
}

Result<std::vector<uint8_t>> encrypt_bytes(const CryptoKey& key, std::span<const uint8_t> plaintext) {
    std::vector<uint8_t> blob(kNonceSize + plaintext.size() + kTagSize);
    // Drawn anew for each call: under one key, a repeated nonce would break both the secrecy and
    // the authentication of GCM.
    if (RAND_bytes(blob.data(), kNonceSize) != 1) return fail(kNonceFailedText);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), blob.data()) != 1)
        return fail(kBadKeyText);
    int len = 0;
    uint8_t* out = blob.data() + kNonceSize;
    // The GCM limit is far beyond int; seal in chunks so large payloads are not truncated.
    size_t done = 0;
    while (done < plaintext.size()) {
        // A chunk is at most 1 GiB, which fits an int: 2.5 GiB of plaintext takes three calls.
        int chunk = static_cast<int>(std::min<size_t>(plaintext.size() - done, 1u << 30));
        if (EVP_EncryptUpdate(ctx.get(), out + done, &len, plaintext.data() + done, chunk) != 1)
            return fail(kEncryptionFailedText);
        done += static_cast<size_t>(len);
    }
    // GCM pads nothing, so the final call adds no bytes; the tag exists only after it and goes
    // right behind the ciphertext.
    if (EVP_EncryptFinal_ex(ctx.get(), out + done, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, blob.data() + kNonceSize + plaintext.size()) !=
            1)
        return fail(kEncryptionFailedText);
    return blob;
}

Result<std::string> decrypt_bytes(const CryptoKey& key, std::span<const uint8_t> blob) {
    if (blob.size() < kNonceSize) return fail(kCiphertextTooShortText);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), blob.data()) != 1)
        return fail(kBadKeyText);
    // A blob of 12 to 27 bytes has a nonce but no room for a tag, and is answered like a wrong
    // key. Without this check the subtraction below would wrap around.
    if (blob.size() < kNonceSize + kTagSize) return fail(kDecryptionFailedText);
    size_t cipher_len = blob.size() - kNonceSize - kTagSize;
    const uint8_t* cipher = blob.data() + kNonceSize;
    std::string plain(cipher_len, '\0');
    auto* out = reinterpret_cast<uint8_t*>(plain.data());
    size_t done = 0;
    int len = 0;
    bool ok = true;
    while (ok && done < cipher_len) {
        int chunk = static_cast<int>(std::min<size_t>(cipher_len - done, 1u << 30));
        ok = EVP_DecryptUpdate(ctx.get(), out + done, &len, cipher + done, chunk) == 1;
        done += static_cast<size_t>(len);
    }
    std::array<uint8_t, kTagSize> tag{};
    std::copy(blob.end() - kTagSize, blob.end(), tag.begin());
    // The updates hand out plaintext that is not yet authenticated; the final call compares the
    // tag, so nothing may be returned before it succeeds.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out + done, &len) == 1;
    if (!ok) {
        wipe_bytes(plain.data(), plain.size());
        return fail(kDecryptionFailedText);
    }
    // The tag matched, so key and blob were right: what was sealed was not text, which the byte
    // form of encrypt_bytes allows.
    if (!is_valid_utf8(plain)) {
        wipe_bytes(plain.data(), plain.size());
        return fail(kNotUtf8Text);
    }
    return plain;
}

Result<std::string> decrypt_base64(const CryptoKey& key, std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return fail(kInvalidBase64Text);
    return decrypt_bytes(key, *bytes);
}


Result<CryptoKey> derive_password_key(std::string_view password, std::string_view salt_text) {
    // The decoded bytes are the salt, not the text, so "AB" and "ab" lead to the same key.
    std::vector<uint8_t> salt = hex_decode(salt_text);
    if (password.size() > size_t(std::numeric_limits<int>::max()) || salt.size() > size_t(std::numeric_limits<int>::max()))
        return fail(kKeyDerivationFailedText);
    CryptoKey key{};
    // A failed run leaves zeros or a partial result: no credential may be sealed under a key
    // anyone could guess.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                          kPasswordKeyIterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1) {
        wipe_bytes(key.data(), key.size());
        return fail(kKeyDerivationFailedText);
    }
    return key;
}

}  // namespace brimel
