// The release manifest at the update endpoint, and the version texts it holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/release_manifest.hpp"

// Parses the bytes both as a whole manifest and as a bare version. An accepted manifest's version
// text must parse again to the version stored beside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto manifest = parse_release_manifest(text)) {
        auto again = parse_release_version(manifest->version);
        brimel::fuzz::check(again.has_value() && *again == manifest->parsed_version, "the version reads the same twice");
    }
    // Runs even when the manifest is refused, so short version texts reach the comparison too.
    if (auto version = parse_release_version(text))
        brimel::fuzz::check((*version <=> *version) == 0, "a version equals itself");
    return 0;
}
