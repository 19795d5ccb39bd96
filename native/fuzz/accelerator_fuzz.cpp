// The accelerator text of the global shortcut.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "shortcut/accelerator.hpp"

// Reads the raw bytes as text and parses them as a shortcut. A refusal passes; a parsed one must
// name a key and keep its modifiers within the four flags' sum. The key-name lookup runs on every
// input, its answer dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto accel = shortcut::parse_accelerator(text)) {
        fuzz::check(!accel->keysym.empty(), "a parsed shortcut names a key");
        fuzz::check(
            accel->modifiers <= (shortcut::kModControl | shortcut::kModAlt | shortcut::kModShift | shortcut::kModSuper),
            "only the four modifiers");
    }
    (void)shortcut::keysym_name_for_key(text);
    return 0;
}
