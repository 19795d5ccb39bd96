// The answer records of the commands that are not stored records: delivery rows and statistics,
// key status, update check, AI results, link previews, import and export results. Each has a
// JSON writer with its keys in field order, except OgPreview, whose keys are sorted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/classification.hpp"
#include "bundle/espanso_import.hpp"
#include "outbound/delivery_store.hpp"
#include "util/json.hpp"

namespace brimel {

using outbound::DeliveryStats;
using outbound::WebhookDelivery;

// A label and its count; written as a two-element array.
using CountPair = std::pair<std::string, int64_t>;

struct ClipStats {
    int64_t total = 0;
    int64_t today = 0;
    int64_t this_week = 0;
    int64_t this_month = 0;
    int64_t total_chars = 0;
    std::vector<CountPair> by_type;
    std::vector<CountPair> by_day;
    std::vector<CountPair> by_project;
};

struct ApiKeyStatus {
    bool claude = false;
    bool extension = false;
    bool supabase = false;
    bool ollama_reachable = false;
};

struct UpdateInfo {
    bool available = false;
    std::optional<std::string> version;
    std::string current;
    std::optional<std::string> error;
};

struct Translation {
    std::string original_lang;
    std::string translation;
};

using Classification = ai::Classification;

struct OgPreview {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> image;
    std::optional<std::string> site_name;
};

using EspansoImportResult = bundle::EspansoImportResult;

struct BundleCounts {
    uint64_t clips = 0;
    uint64_t projects = 0;
    uint64_t vault_items = 0;
    uint64_t rules = 0;
    uint64_t webhooks = 0;
};

// The bundle's manifest.json; the same writer serves the bundle file and the command answers.
struct BundleManifest {
    std::string schema;
    std::string app_version;
    std::string exported_at;
    bool encrypted = false;
    std::optional<std::string> salt;  // the key is left out when absent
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
    uint64_t clips_imported = 0;
    uint64_t clips_skipped = 0;
    uint64_t clips_updated = 0;
    uint64_t projects_imported = 0;
    uint64_t vault_items_imported = 0;
    uint64_t rules_imported = 0;
    uint64_t webhooks_imported = 0;
    BundleManifest manifest;
};

OrderedJson to_json(const ClipStats& s);
OrderedJson to_json(const ApiKeyStatus& s);
OrderedJson to_json(const UpdateInfo& u);
OrderedJson to_json(const Translation& t);
SortedJson to_json(const OgPreview& p);
OrderedJson to_json(const EspansoImportResult& r);
OrderedJson to_json(const BundleManifest& m);
OrderedJson to_json(const BundleExportResult& r);
OrderedJson to_json(const BundleImportResult& r);

}  // namespace brimel
