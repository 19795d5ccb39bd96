/*
 * Checks the hex, salt, encryption and password key functions against fixed values and against
 * OpenSSL called directly. The encrypted blob is a 12-byte nonce, the AES-256-GCM ciphertext and a
 * 16-byte tag, carried as Base64 text. The ref_ helpers build and open that same layout on their
 * own, so an error made alike in the encrypting and the decrypting code does not go unnoticed. The
 * remaining tests fix the error texts, the strictness of the Base64 reader and the way a hex salt
 * becomes the bytes fed to PBKDF2.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "crypto.hpp"
#include "support/refused_openssl.hpp"

namespace brimel {
namespace {

std::vector<uint8_t> bytes_of(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

CryptoKey key_of(uint8_t fill) {
    CryptoKey k;
    k.fill(fill);
    return k;
}

// An independent reader and writer of the blob, built from the published construction with
// OpenSSL's EVP and its own Base64 (not the kit's code).
std::string ref_b64(const std::vector<uint8_t>& b) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end. Its return value leaves out the NUL, so the resize cuts
    // it off.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(n);
    return out;
}
std::vector<uint8_t> ref_unb64(const std::string& s) {
    std::vector<uint8_t> out(s.size());
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    // EVP_DecodeBlock counts padded positions as zero bytes, so they must be taken off: "QQ=="
    // decodes to 3 bytes, of which 1 is real.
    size_t pad = s.ends_with("==") ? 2 : s.ends_with("=") ? 1 : 0;
    out.resize(n - pad);
    return out;
}
std::vector<uint8_t> ref_seal(const CryptoKey& key, const std::string& plain) {
    std::vector<uint8_t> nonce(12), tag(16), ct(plain.size());
    RAND_bytes(nonce.data(), 12);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    // GCM in OpenSSL takes a 12-byte nonce by default, so its length does not have to be set.
    EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    EVP_EncryptUpdate(c, ct.data(), &len, reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()));
    // For GCM this adds no ciphertext but completes the tag, which can be fetched only afterwards.
    EVP_EncryptFinal_ex(c, ct.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(c);
    std::vector<uint8_t> blob = nonce;
    blob.insert(blob.end(), ct.begin(), ct.end());
    blob.insert(blob.end(), tag.begin(), tag.end());
    return blob;
}
std::optional<std::string> ref_open(const CryptoKey& key, const std::vector<uint8_t>& blob) {
    // A blob needs at least 12 bytes of nonce and 16 of tag; exactly 28 is the encryption of an
    // empty text.
    if (blob.size() < 28) return std::nullopt;
    std::vector<uint8_t> tag(blob.end() - 16, blob.end());
    std::string plain(blob.size() - 28, '\0');
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key.data(), blob.data());
    EVP_DecryptUpdate(c, reinterpret_cast<uint8_t*>(plain.data()), &len, blob.data() + 12,
                      static_cast<int>(plain.size()));
    // The tag has to be set before the final call, which compares it. Until then the text in the
    // buffer is unverified, so it is returned only when that call gives 1.
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    int ok = EVP_DecryptFinal_ex(c, reinterpret_cast<uint8_t*>(plain.data()) + len, &len);
    EVP_CIPHER_CTX_free(c);
    if (ok != 1) return std::nullopt;
    return plain;
}

TEST(Hex, EncodeIsLowerCaseTwoDigitsPerByte) {
    EXPECT_EQ(hex_encode(bytes_of({0x00, 0x0f, 0xa0, 0xff})), "000fa0ff");
    EXPECT_EQ(hex_encode(std::vector<uint8_t>{}), "");
}

TEST(Hex, DecodeFollowsTheLenientRules) {
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    // Text is read two characters at a time, and a pair that is no number gives a zero byte
    // instead of an error, so the length is kept. A plus sign before a single digit is accepted:
    // "+f0a" splits into "+f" and "0a", giving 0x0f and 0x0a.
    const std::vector<Case> cases = {
        {"000FA0ff", bytes_of({0x00, 0x0f, 0xa0, 0xff})},
        {"zz10", bytes_of({0x00, 0x10})},
        {"+f0a", bytes_of({0x0f, 0x0a})},
        {"+c", bytes_of({0x0c})},
        {"", {}},
        {"-1ff", bytes_of({0x00, 0xff})},   // a minus sign is no number
        {"+ 7f", bytes_of({0x00, 0x7f})},   // a plus sign followed by no digit
        {"++41", bytes_of({0x00, 0x41})},
        {"g0Ab", bytes_of({0x00, 0xab})},
        {"abc", bytes_of({0xab, 0x0c})},     // a lone last character reads as one digit
        {"\xc3\xa9" "01", bytes_of({0x00, 0x01})},  // bytes of a multi-byte character give 0
    };
    for (const auto& c : cases) EXPECT_EQ(hex_decode(c.text), c.bytes) << c.text;
    // Takes every byte value through both directions, which the few cases above cannot cover.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(hex_decode(hex_encode(all)), all);
}

TEST(Salt, IsThirtyTwoLowerHexDigitsAndFresh) {
    // 32 digits stand for 16 random bytes; two equal salts by chance are too unlikely to matter.
    std::string a = generate_salt(), b = generate_salt();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(Blob, SizesRoundTripAndFreshNonces) {
    CryptoKey key = key_of(7);
    // An empty text, one of 15 bytes and one with multi-byte characters, whose sizes are counted
    // in bytes.
    for (std::string plain : {std::string(), std::string("fifteen bytes!!"), std::string("p\xc3\xa4ss w\xe2\x80\x94rd")}) {
        auto blob = encrypt_bytes(key, plain);
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->size(), plain.size() + 28);
        std::string text = base64_encode(*blob);
        // Base64 rounds up to whole groups: 15 + 28 = 43 bytes need 15 groups, so 60 characters;
        // an empty text has 28 bytes, 10 groups and 40 characters.
        EXPECT_EQ(text.size(), 4 * ((plain.size() + 28 + 2) / 3));
        EXPECT_EQ(decrypt_base64(key, text), plain);
    }
    EXPECT_EQ(base64_encode(*encrypt_bytes(key, std::string())).size(), 40u);
    EXPECT_EQ(base64_encode(*encrypt_bytes(key, std::string(15, 'x'))).size(), 60u);

    auto a = *encrypt_bytes(key, std::string("same"));
    auto b = *encrypt_bytes(key, std::string("same"));
    // A nonce used twice under one key breaks GCM, so two encryptions of the same text must differ
    // in their first 12 bytes, and as a result in the rest too.
    EXPECT_NE(std::vector(a.begin(), a.begin() + 12), std::vector(b.begin(), b.begin() + 12));
    EXPECT_NE(std::vector(a.begin() + 12, a.end()), std::vector(b.begin() + 12, b.end()));
}

TEST(Blob, ErrorTextsExactly) {
    EXPECT_EQ(std::string(kDecryptionFailedText), "Decryption failed \xe2\x80\x94 wrong master password or corrupted data");
    // Counted in bytes: the dash alone takes three.
    EXPECT_EQ(std::string(kDecryptionFailedText).size(), 61u);

    CryptoKey key = key_of(1);
    EXPECT_EQ(decrypt_base64(key, "").error(), "Ciphertext too short");
    // These hold a whole nonce but not a whole tag and fail as a decryption. Only input shorter
    // than the nonce, such as 0 or 11 bytes, is called too short.
    for (size_t n : {12u, 20u, 27u})
        EXPECT_EQ(decrypt_base64(key, ref_b64(std::vector<uint8_t>(n, 9))).error(), kDecryptionFailedText) << n;
    EXPECT_EQ(decrypt_base64(key, ref_b64(std::vector<uint8_t>(11, 9))).error(), "Ciphertext too short");

    std::string good = base64_encode(*encrypt_bytes(key, std::string("secret")));  // 34 bytes: "==" padded
    ASSERT_TRUE(good.ends_with("=="));
    std::string unpadded = good.substr(0, good.size() - 2);
    // The last data character of a "=="-padded text carries four unused bits, zero when canonical;
    // setting one keeps the decoded bytes but makes the text non-canonical.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string noncanonical = good;
    // Position size - 3 is the last character before the two padding signs. The xor flips the
    // lowest bit of its six-bit value, for example g (32) to h (33).
    noncanonical[good.size() - 3] = alphabet[alphabet.find(good[good.size() - 3]) ^ 1];
    ASSERT_NE(noncanonical, good);
    std::string with_dash = good;
    with_dash[0] = '-';
    std::string with_underscore = good;
    with_underscore[0] = '_';
    // Each is the good text with one small deviation: padding missing or doubled, stray blanks or
    // line breaks, or a character of the URL-safe alphabet. None may be repaired silently.
    for (const std::string& bad : {unpadded, noncanonical, good + "\n", " " + good, good + " ", "\n" + good,
                                   with_dash, with_underscore, good + "=", good.substr(0, 4) + "\r\n" + good.substr(4)})
        EXPECT_EQ(decrypt_base64(key, bad).error(), "Invalid base64 ciphertext") << bad;
    EXPECT_EQ(decrypt_base64(key, good), "secret");
}

TEST(Blob, AnyChangedBitOrOtherKeyFailsAuthentication) {
    CryptoKey key = key_of(3);
    auto blob = *encrypt_bytes(key, std::string("hello world"));
    EXPECT_EQ(decrypt_bytes(key_of(4), blob).error(), kDecryptionFailedText);
    // The text has 11 bytes, so the ciphertext lies at 12 to 22. The positions are the first and
    // last byte of the nonce, of the ciphertext and of the tag.
    for (size_t i : {size_t{0}, size_t{11}, size_t{12}, size_t{22}, blob.size() - 16, blob.size() - 1}) {
        auto changed = blob;
        changed[i] ^= 0x01;
        EXPECT_EQ(decrypt_base64(key, base64_encode(changed)).error(), kDecryptionFailedText) << i;
    }
    // The byte 0xff passes authentication but cannot occur in UTF-8, so this error comes from the
    // check after a successful decryption.
    EXPECT_EQ(decrypt_bytes(key, *encrypt_bytes(key, bytes_of({0xff}))).error(), "Decrypted bytes are not valid UTF-8");
}

TEST(Blob, IndependentReaderAndWriterAgree) {
    CryptoKey key{};
    // Gives 32 different bytes, from 1 to 218. With a key of one repeated byte, as key_of makes, a
    // reordered key would go unnoticed.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string plain = "https://example.test/\xe2\x9c\x93";
    std::string sealed = base64_encode(*encrypt_bytes(key, plain));
    // One direction each: the independent reader opens what the code sealed, then the code opens
    // what the independent writer sealed.
    EXPECT_EQ(ref_open(key, ref_unb64(sealed)), plain);
    EXPECT_EQ(decrypt_base64(key, ref_b64(ref_seal(key, plain))), plain);
}

TEST(PasswordKey, MatchesPbkdf2AndTheSaltRules) {
    // RFC 7914 section 11's PBKDF2-HMAC-SHA256 vectors use other counts; compare against OpenSSL
    // called directly with the 200,000 rounds instead.
    const std::string salt = "00112233445566778899aabbccddeeff";
    CryptoKey key = *derive_password_key("pass word", salt);
    std::vector<uint8_t> salt_bytes = bytes_of({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                                                0xcc, 0xdd, 0xee, 0xff});
    CryptoKey expected{};
    // The 9 is the length of the password and the 16 that of the salt in bytes: the hex text is
    // decoded first, and its 32 characters are not the salt themselves.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("pass word", 9, salt_bytes.data(), 16, 200000, EVP_sha256(), 32, expected.data()), 1);
    EXPECT_EQ(key, expected);
    // Both spellings decode to the same bytes and so give the same key. The password, by contrast,
    // is taken as it is, with a trailing blank counting.
    EXPECT_EQ(*derive_password_key("pass word", "00112233445566778899AABBCCDDEEFF"), key);
    EXPECT_NE(*derive_password_key("pass word ", salt), key);

    CryptoKey short_salt{};
    // An empty password and a salt of two bytes are accepted. "0011" decodes to 00 11, the first
    // two bytes of the longer salt, hence the length 2.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("", 0, salt_bytes.data(), 2, 200000, EVP_sha256(), 32, short_salt.data()), 1);
    EXPECT_EQ(*derive_password_key("", "0011"), short_salt);
}

TEST(PasswordKey, AnOpenSslFailureIsAnErrorNotAKey) {
    {
        // The refusal lasts only as long as this object, so the block has to end before the last
        // check can show that the same call works again.
        test::RefusedOpenSsl refused;
        auto refused_key = derive_password_key("pass word", "0011");
        ASSERT_FALSE(refused_key.has_value());
        EXPECT_EQ(refused_key.error(), kKeyDerivationFailedText);
    }
    EXPECT_TRUE(derive_password_key("pass word", "0011").has_value());
}

}  // namespace
}  // namespace brimel
