// Minisign signatures (Ed25519) over update packages: the public key as the updater settings hold
// it (Base64 of the two-line key file), the four-line signature file, and the check of both the
// package's signature and the signature over the file's trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::updater {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
    // "Ed": the Ed25519 signature is over the message itself; "ED": over its BLAKE2b-512 hash.
    bool prehashed = false;
    KeyId key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<uint8_t, 64> global_signature{};  // over signature ‖ trusted_comment
};

// Standard Base64 with padding, nothing else (no line breaks, no spaces); nullopt otherwise.
std::optional<std::string> decode_base64_strict(std::string_view text);

// The key id as minisign prints it: the 8 bytes read as a little-endian number, upper-case hex.
std::string key_id_text(const KeyId& id);

// `base64_of_file`: Base64 of "untrusted comment: …\n" + Base64("Ed" + key id + key) (+ "\n").
Result<MinisignPublicKey> parse_public_key(std::string_view base64_of_file);

// The signature file's text: untrusted comment, signature line, trusted comment, global signature.
Result<MinisignSignature> parse_signature(std::string_view signature_file);

// Passes only when the key ids agree, the signature is good for `message` and the global
// signature is good for the trusted comment.
Status verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::span<const uint8_t> message);
Status verify(std::string_view pubkey_base64, std::string_view signature_file, std::span<const uint8_t> message);

}  // namespace brimel::updater
