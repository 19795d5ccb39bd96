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

}  // namespace brimel
