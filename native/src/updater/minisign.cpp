/*
 * Turns the text forms of a minisign key and signature into fixed-size binary fields, then checks
 * a message against them with libsodium. Both parsers go through split_lines and
 * decode_base64_strict, and they test line counts, comment prefixes and decoded lengths before
 * copying at fixed offsets. The checking verify needs two Ed25519 signatures to pass, one over the
 * message and one over the trusted comment. The text overload of verify chains both parsers and
 * that check, and nothing is kept between calls.
 */
#include "updater/minisign.hpp"

#include "util/base64.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace brimel::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The algorithm's 2 bytes, the key id's 8, then the key: 42 bytes. The copies from offsets 2 and
// 10 in the parsers stay inside the decoded line only because its size was compared with this sum
// first.
constexpr size_t kKeyLineBytes = 2 + 8 + 32;
constexpr size_t kSignatureLineBytes = 2 + 8 + 64;

// Lines split at LF, a CR before it dropped; one final line break is allowed.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and
    // "b", while "a\n\n" gives "a" and an empty line, so an extra line break at the end changes
    // the count the parsers compare.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without this exit npos + 1 would wrap to 0, nothing would be removed, and a last line
        // without a line break would be added for ever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// sodium_init answers 0 the first time, 1 when the library is already set up and -1 on failure, so
// repeated calls pass.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string key_id_text(const KeyId& id) {
    std::string out;
    // Walks from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 print as
    // 0807060504030201.
    for (size_t i = id.size(); i-- > 0;) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", id[i]);
        out += hex;
    }
    return out;
}

Result<MinisignPublicKey> parse_public_key(std::string_view base64_of_file) {
    auto file = decode_base64_strict(base64_of_file);
    if (!file) return fail("Invalid public key: not Base64 text");
    auto lines = split_lines(*file);
    // Checked before lines[0] and lines[1] are read, as split_lines may return no lines.
    if (lines.size() != 2) return fail("Invalid public key: expected 2 lines, found " + std::to_string(lines.size()));
    if (!lines[0].starts_with(kUntrustedPrefix))
        return fail("Invalid public key: the first line is not an untrusted comment");
    auto bytes = decode_base64_strict(lines[1]);
    if (!bytes) return fail("Invalid public key: the key line is not Base64 text");
    if (bytes->size() != kKeyLineBytes)
        return fail("Invalid public key: the key line holds " + std::to_string(bytes->size()) + " bytes, not " +
                    std::to_string(kKeyLineBytes));
    // The comparison heeds case: a key line has "Ed" only, and the "ED" that a signature line may
    // carry is refused here.
    if (bytes->compare(0, 2, "Ed") != 0) return fail("Invalid public key: unsupported algorithm");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

Result<MinisignSignature> parse_signature(std::string_view signature_file) {
    auto lines = split_lines(signature_file);
    if (lines.size() != 4) return fail("Invalid signature: expected 4 lines, found " + std::to_string(lines.size()));
    if (!lines[0].starts_with(kUntrustedPrefix))
        return fail("Invalid signature: the first line is not an untrusted comment");
    if (!lines[2].starts_with(kTrustedPrefix))
        return fail("Invalid signature: the third line is not a trusted comment");

    auto sig = decode_base64_strict(lines[1]);
    if (!sig) return fail("Invalid signature: the signature line is not Base64 text");
    if (sig->size() != kSignatureLineBytes)
        return fail("Invalid signature: the signature line holds " + std::to_string(sig->size()) + " bytes, not " +
                    std::to_string(kSignatureLineBytes));
    MinisignSignature out;
    // The two marks differ only in the case of their second letter, and they decide what verify
    // feeds to Ed25519. Another mark is an error, with no default mode.
    if (sig->compare(0, 2, "ED") == 0) out.prehashed = true;
    else if (sig->compare(0, 2, "Ed") == 0) out.prehashed = false;
    else return fail("Invalid signature: unsupported algorithm");
    std::memcpy(out.key_id.data(), sig->data() + 2, out.key_id.size());
    std::memcpy(out.signature.data(), sig->data() + 10, out.signature.size());

    // Kept without its prefix because the global signature covers just the text after it.
    // split_lines has already dropped a CR at the line's end, so that is not part of the checked
    // bytes either.
    out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = decode_base64_strict(lines[3]);
    if (!global) return fail("Invalid signature: the global signature is not Base64 text");
    // This line is a bare signature, with no algorithm mark or key id before it, so it is copied
    // from offset 0.
    if (global->size() != out.global_signature.size())
        return fail("Invalid signature: the global signature holds " + std::to_string(global->size()) +
                    " bytes, not 64");
    std::memcpy(out.global_signature.data(), global->data(), out.global_signature.size());
    return out;
}

Status verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::span<const uint8_t> message) {
    if (!sodium_ready()) return fail("The signature check could not start (libsodium)");
    // Tells a wrong key apart from a changed package in the error text. The id is only compared;
    // the checks below use the key itself.
    if (signature.key_id != key.key_id)
        return fail("The signature was made with key " + key_id_text(signature.key_id) + ", not with the update key " +
                    key_id_text(key.key_id));

    int rc;
    if (signature.prehashed) {
        // crypto_generichash_BYTES_MAX is 64, which makes this BLAKE2b-512. The null key of length
        // 0 asks for the plain, unkeyed hash.
        std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        rc = crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data());
    }
    if (rc != 0) return fail("The signature does not match the package");

    // The order matters: the 64 signature bytes, then the comment, so a 20-byte comment makes an
    // 84-byte buffer. Including the signature binds the comment to this one package signature.
    std::vector<uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return fail("The signature's trusted comment does not verify");
    return {};
}

Status verify(std::string_view pubkey_base64, std::string_view signature_file, std::span<const uint8_t> message) {
    auto key = TRY(parse_public_key(pubkey_base64));
    auto signature = TRY(parse_signature(signature_file));
    return verify(key, signature, message);
}

}  // namespace brimel::updater
