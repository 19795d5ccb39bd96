// A bundle file given to the import: the archive, its manifest and payload, then the merge.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bundle/bundle_import.hpp"
#include "fuzz_check.hpp"
#include "fuzz_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    using bundle::MergeStrategy;
    // The seeds' encrypted bundles were made with this password.
    static const std::optional<std::string> password = std::string("fuzz-password");
    constexpr MergeStrategy strategies[] = {MergeStrategy::Skip, MergeStrategy::Replace, MergeStrategy::Newer};
    auto db = fuzz::fresh_database();
    auto result = bundle::import_bundle(db.get(), std::span(data, size), strategies[size % 3], password);
    if (!result) fuzz::check(!result.error().empty(), "a refused bundle says why");
    return 0;
}
