#include "bundle/zip_archive.hpp"

namespace brimel::bundle {

Result<std::vector<uint8_t>> write_zip(std::span<const ZipEntryToWrite>, std::time_t) { return fail("not built yet"); }

Status for_each_zip_entry(std::span<const uint8_t>, const ZipEntryVisitor&, ZipReadLimits) {
    return fail("ZIP invalide: not built yet");
}

}  // namespace brimel::bundle
