// Reading a bundle and merging it into the database. Nothing is written until the archive, the
// manifest, the checksum and the decryption have all passed; the merge then runs in batches.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bundle/bundle_payload.hpp"
#include "bundle/bundle_records.hpp"
#include "util/result.hpp"

namespace brimel::bundle {

struct ReadBundle {
    BundleManifest manifest;
    BundlePayload payload;
};

// The archive's manifest and payload, the password used exactly as given; answers the import's
// texts ("ZIP invalide: …", "manifest.json manquant dans le bundle", …).
Result<ReadBundle> read_bundle(std::span<const uint8_t> archive, const std::optional<std::string>& password);

// Merges a bundle read before: the caller reads it without the database lock (the key derivation
// and the decryption take a while), and `run` takes the lock for each batch of the merge.
Result<BundleImportResult> merge_read_bundle(const store::BatchRunner& run, ReadBundle bundle, MergeStrategy strategy);

// read_bundle, then merge_read_bundle.
Result<BundleImportResult> import_bundle(sqlite3* db, std::span<const uint8_t> archive, MergeStrategy strategy,
                                         const std::optional<std::string>& password);

}  // namespace brimel::bundle
