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
#include "bundle/bundle_records.hpp"
#include "bundle/espanso_import.hpp"
#include "outbound/delivery_store.hpp"
#include "outbound/link_preview.hpp"
#include "util/json.hpp"

namespace brimel::commands {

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

using OgPreview = outbound::LinkPreview;

using EspansoImportResult = bundle::EspansoImportResult;

using BundleCounts = bundle::BundleCounts;
using BundleManifest = bundle::BundleManifest;
using BundleExportResult = bundle::BundleExportResult;
using BundleImportResult = bundle::BundleImportResult;

OrderedJson to_json(const ClipStats& s);
OrderedJson to_json(const ApiKeyStatus& s);
OrderedJson to_json(const UpdateInfo& u);
OrderedJson to_json(const Translation& t);
SortedJson to_json(const OgPreview& p);
OrderedJson to_json(const EspansoImportResult& r);

}  // namespace brimel::commands
