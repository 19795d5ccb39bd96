// The one set of cryptographic functions: hex text, random salts, the AES-256-GCM blob
// (12-byte nonce, ciphertext, 16-byte tag; stored as standard padded Base64) and the password key
// (PBKDF2-HMAC-SHA256). Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/base64.hpp"
#include "util/result.hpp"
#include "util/secret_memory.hpp"

namespace brimel {

using CryptoKey = std::array<uint8_t, 32>;

inline constexpr const char* kInvalidBase64Text = "Invalid base64 ciphertext";
inline constexpr const char* kCiphertextTooShortText = "Ciphertext too short";
inline constexpr const char* kBadKeyText = "Failed to create AES key";
inline constexpr const char* kDecryptionFailedText = "Decryption failed \u2014 wrong master password or corrupted data";
inline constexpr const char* kNotUtf8Text = "Decrypted bytes are not valid UTF-8";
inline constexpr const char* kNonceFailedText = "Failed to generate nonce";
inline constexpr const char* kEncryptionFailedText = "Encryption failed";
inline constexpr const char* kKeyDerivationFailedText = "Failed to derive the key from the password";
inline constexpr int kPasswordKeyIterations = 200000;

// Lower-case, two digits per byte.
std::string hex_encode(std::span<const uint8_t> bytes);
// Lenient: one byte per pair of characters; a pair "+d" reads as the digit d; any pair that is
// not a base-16 number gives 0. A trailing lone character is read as a one-digit pair.
std::vector<uint8_t> hex_decode(std::string_view text);

// The SHA-256 digest as 64 lower-case hex digits.
std::string sha256_hex(std::span<const uint8_t> bytes);

// 16 random bytes as 32 hex digits.
std::string generate_salt();

// The blob's byte form: nonce, ciphertext, tag.
Result<std::vector<uint8_t>> encrypt_bytes(const CryptoKey& key, std::span<const uint8_t> plaintext);
Result<std::vector<uint8_t>> encrypt_bytes(const CryptoKey& key, std::string_view plaintext);
Result<std::string> decrypt_bytes(const CryptoKey& key, std::span<const uint8_t> blob);
// Accepts only canonical padded standard Base64.
Result<std::string> decrypt_base64(const CryptoKey& key, std::string_view text);


// PBKDF2-HMAC-SHA256 over the password's bytes and hex_decode(salt_text), 200,000 rounds. Fails
// with kKeyDerivationFailedText when OpenSSL does (or the input is beyond its int lengths).
Result<CryptoKey> derive_password_key(std::string_view password, std::string_view salt_text);

}  // namespace brimel
