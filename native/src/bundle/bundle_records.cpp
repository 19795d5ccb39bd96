/*
 * Builds the JSON of the manifest and of the export and import answers, one key at a time so that
 * the order is fixed here. Both answers embed the manifest through its own to_json, so a change to
 * its keys shows in both. The keys must also stay spelled as parse_bundle_manifest looks them up,
 * or it would refuse the result.
 */
#include "bundle/bundle_records.hpp"

namespace brimel::bundle {

OrderedJson to_json(const BundleManifest& m) {
    OrderedJson j = OrderedJson::object();
    j["schema"] = m.schema;
    j["appVersion"] = m.app_version;
    j["exportedAt"] = m.exported_at;
    j["encrypted"] = m.encrypted;
    // Left out rather than written as null; parse_bundle_manifest reads both as no salt.
    if (m.salt) j["salt"] = *m.salt;
    j["checksumSha256"] = m.checksum_sha256;
    // Nested under `counts`, where parse_bundle_manifest requires all five numbers.
    OrderedJson counts = OrderedJson::object();
    counts["clips"] = m.counts.clips;
    counts["projects"] = m.counts.projects;
    counts["vaultItems"] = m.counts.vault_items;
    counts["rules"] = m.counts.rules;
    counts["webhooks"] = m.counts.webhooks;
    j["counts"] = std::move(counts);
    j["excluded"] = m.excluded;
    return j;
}

OrderedJson to_json(const BundleExportResult& r) {
    OrderedJson j = OrderedJson::object();
    j["filename"] = r.filename;
    j["dataBase64"] = r.data_base64;
    j["manifest"] = to_json(r.manifest);
    return j;
}

OrderedJson to_json(const BundleImportResult& r) {
    OrderedJson j = OrderedJson::object();
    j["clipsImported"] = r.merged.clips_imported;
    j["clipsSkipped"] = r.merged.clips_skipped;
    j["clipsUpdated"] = r.merged.clips_updated;
    j["projectsImported"] = r.merged.projects_imported;
    j["vaultItemsImported"] = r.merged.vault_items_imported;
    // Snippets stored already (equal in title, folder, content and type), or whose shortcut was taken.
    j["vaultItemsSkipped"] = r.merged.vault_items_skipped;
    j["vaultItemsUpdated"] = r.merged.vault_items_updated;
    j["rulesImported"] = r.merged.rules_imported;
    // Rules and webhooks that were on and that the merge switched off (what they do changed).
    j["rulesDisabled"] = r.merged.rules_disabled;
    j["webhooksImported"] = r.merged.webhooks_imported;
    j["webhooksDisabled"] = r.merged.webhooks_disabled;
    j["manifest"] = to_json(r.manifest);
    return j;
}

}  // namespace brimel::bundle
