// Minisign public keys and signature files, and the check of a package against them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static constexpr std::array<uint8_t, 7> kPackage = {'p', 'a', 'c', 'k', 'a', 'g', 'e'};
    (void)parse_public_key(text);
    (void)decode_base64_strict(text);
    auto signature = parse_signature(text);
    if (!signature) return 0;
    // No key signs a fuzzed file: a check that passes would be a forgery.
    MinisignPublicKey key;
    key.key_id = signature->key_id;
    key.key.fill(0x42);
    brimel::fuzz::check(!verify(key, *signature, kPackage).has_value(), "no fuzzed signature verifies");
    return 0;
}
