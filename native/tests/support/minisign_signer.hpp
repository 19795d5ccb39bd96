// A minisign key pair made for one test: its public key in the updater settings' form and
// signature files over any message, good ones and deliberately spoilt ones.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/base64.hpp"

namespace brimel::test {

inline std::string base64_of(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

class MinisignSigner {
public:
    using KeyId = std::array<uint8_t, 8>;

    explicit MinisignSigner(KeyId key_id = {1, 2, 3, 4, 5, 6, 7, 8}) : key_id_(key_id) {
        if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
    }

    const KeyId& key_id() const { return key_id_; }

    // "Ed" + key id + key, as the key file's second line holds it.
    std::string key_line() const { return base64_of("Ed" + bytes(key_id_) + bytes(public_key_)); }
    std::string public_key_file() const {
        return "untrusted comment: minisign public key test\n" + key_line() + "\n";
    }
    // What the updater settings hold: Base64 of the whole key file.
    std::string pubkey() const { return base64_of(public_key_file()); }

    struct Options {
        bool prehashed = true;  // "ED"; false gives the legacy "Ed"
        // Names the release that the updater's tests serve, as its signer would with `minisign -t`.
        std::string trusted_comment = "timestamp:1718000000\tfile:brimel\tversion:1.6.0";
        std::string line_end = "\n";
    };

    std::string sign(std::string_view message, const Options& o) const {
        std::string signed_part(message);
        if (o.prehashed) {
            std::array<uint8_t, 64> digest{};
            crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(message.data()),
                               message.size(), nullptr, 0);
            signed_part = bytes(digest);
        }
        const std::string signature = detached(signed_part);
        const std::string global = detached(signature + o.trusted_comment);
        return "untrusted comment: signature from minisign secret key" + o.line_end +
               base64_of(std::string(o.prehashed ? "ED" : "Ed") + bytes(key_id_) + signature) + o.line_end +
               "trusted comment: " + o.trusted_comment + o.line_end + base64_of(global) + o.line_end;
    }
    std::string sign(std::string_view message) const { return sign(message, Options{}); }

    // The Base64 text a release manifest carries for a signature file.
    std::string manifest_signature(std::string_view message) const { return base64_of(sign(message)); }

private:
    template <size_t N>
    static std::string bytes(const std::array<uint8_t, N>& a) {
        return std::string(reinterpret_cast<const char*>(a.data()), a.size());
    }
    std::string detached(std::string_view message) const {
        std::array<uint8_t, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                             secret_key_.data());
        return bytes(sig);
    }

    KeyId key_id_;
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
};

}  // namespace brimel::test
