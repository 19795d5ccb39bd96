// The secrets snapshot, layer by layer as its load reads it: the age body, the decompression, the
// client table. The first byte picks the layer the rest enters at (fuzzed bytes never get past
// the body's authentication, so each layer is also fed directly).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "secrets/age_body.hpp"
#include "secrets/snapshot_compression.hpp"
#include "secrets/snapshot_file.hpp"

namespace {

using namespace brimel::secrets;

// The seeds' bodies were sealed to this passphrase at work factor 1; a larger work factor is
// refused before any key derivation, so that no input costs seconds of scrypt.
constexpr std::array<uint8_t, 32> kSeedPassphrase = {'f', 'u', 'z', 'z'};
constexpr int kMaxFuzzWorkFactor = 2;

void decode(std::span<const uint8_t> table) {
    auto contents = decode_client_table(table);
    if (!contents) return;
    // What decodes encodes back to a table that decodes to the same contents.
    auto again = decode_client_table(encode_client_table(*contents));
    brimel::fuzz::check(again.has_value() && *again == *contents, "the table reads back the same");
}

void decompress_then_decode(std::span<const uint8_t> compressed) {
    auto table = decompress(compressed);
    if (!table) return;
    decode(*table);
    auto round = decompress(compress(*table));
    brimel::fuzz::check(round.has_value() && *round == *table, "compression round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            if (auto body = open_age_body(rest, kSeedPassphrase, kMaxFuzzWorkFactor)) decompress_then_decode(*body);
            break;
        case 1:
            decompress_then_decode(rest);
            break;
        default:
            decode(rest);
            break;
    }
    return 0;
}
