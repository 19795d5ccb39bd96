#include "util/base64.hpp"

#include <sodium.h>

#include <cstdlib>

namespace brimel {

std::string base64_encode(std::span<const uint8_t> bytes) {
    if (sodium_init() < 0) std::abort();  // libsodium cannot work at all: nothing sensible remains
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    if (sodium_init() < 0) return std::nullopt;
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    // Without an ignore set and with the end checked, only canonical padded text passes.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace brimel
