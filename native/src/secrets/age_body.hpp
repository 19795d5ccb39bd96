// The age-v1 body of the secrets snapshot: one scrypt recipient whose passphrase is the store key,
// then STREAM chunks of ChaCha20-Poly1305. Failures are answered with age's own failure names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::secrets {

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view kAgeVersionLine = "age-encryption.org/v1";
inline constexpr std::string_view kAgeScryptLabel = "age-encryption.org/v1/scrypt";
inline constexpr size_t kAgeChunkSize = 65536;
inline constexpr size_t kAgeTagSize = 16;

// Standard alphabet, no padding.
std::string encode_base64_unpadded(std::span<const uint8_t> bytes);
// Strict: standard alphabet only, no "=", no white space, leftover low bits zero.
std::optional<Bytes> decode_base64_unpadded(std::string_view text);

// Encrypts `plaintext` to `passphrase` with scrypt at 2^work_factor. Fails only when the key
// derivation cannot run (for example, not enough memory).
Result<Bytes> seal_age_body(std::span<const uint8_t> passphrase, std::span<const uint8_t> plaintext, int work_factor);

// Checks and decrypts a body. The error is the age failure name, such as "BadFileKey", or
// "WorkFactorTooBig { required: 24, allowed: 23 }". The caller wipes the answer after use.
Result<Bytes> open_age_body(std::span<const uint8_t> body, std::span<const uint8_t> passphrase, int max_work_factor);

// Zeroes a buffer that held plaintext or key material, then empties it.
void wipe(Bytes& bytes);

// Wipes the buffer when the scope ends, whatever the road out.
class ScopedWipe {
public:
    explicit ScopedWipe(Bytes& bytes) : bytes_(bytes) {}
    ~ScopedWipe() { wipe(bytes_); }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    Bytes& bytes_;
};

}  // namespace brimel::secrets
