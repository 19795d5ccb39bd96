// The bundle's manifest and the answers of the two bundle commands, with their JSON forms (keys in
// field order; the manifest's `salt` only when there is one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bundle/bundle_merge.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

struct BundleCounts {
    uint64_t clips = 0;
    uint64_t projects = 0;
    uint64_t vault_items = 0;
    uint64_t rules = 0;
    uint64_t webhooks = 0;
};

struct BundleManifest {
    std::string schema;
    std::string app_version;
    std::string exported_at;
    bool encrypted = false;
    std::optional<std::string> salt;
    std::string checksum_sha256;
    BundleCounts counts;
    std::vector<std::string> excluded;
};

struct BundleExportResult {
    std::string filename;
    std::string data_base64;
    BundleManifest manifest;
};

struct BundleImportResult {
    MergeCounts merged;
    BundleManifest manifest;
};

OrderedJson to_json(const BundleManifest& m);
OrderedJson to_json(const BundleExportResult& r);
OrderedJson to_json(const BundleImportResult& r);

}  // namespace brimel::bundle
