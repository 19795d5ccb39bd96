/*
 * Turns the bytes of a bundle into a manifest and a payload, and passes the payload on to the
 * merge. read_bundle works in a fixed order without touching the database: gather the entries,
 * compare the schema, compare the checksum, decrypt if needed, parse. import_bundle runs both
 * halves on one connection, while a caller that wants to keep its lock short calls read_bundle and
 * merge_read_bundle itself.
 */
#include "bundle/bundle_import.hpp"

#include <algorithm>

#include "bundle/bundle_format.hpp"
#include "bundle/bundle_merge.hpp"
#include "bundle/zip_archive.hpp"
#include "crypto.hpp"
#include "util/text.hpp"

namespace brimel::bundle {

namespace {

struct Entries {
    std::optional<BundleManifest> manifest;
    std::optional<std::string> payload;
    std::string payload_name;
};

Result<Entries> read_entries(std::span<const uint8_t> archive) {
    Entries found;
    // A later entry of the same kind replaces an earlier one; every other name is passed over.
    TRY(for_each_zip_entry(archive, [&found](const std::string& name, std::string&& bytes) -> Status {
        if (name == kManifestEntry) {
            // Parsed as soon as it is met, so an invalid manifest ends the walk even when a valid
            // one would follow.
            auto manifest = parse_bundle_manifest(bytes);
            if (!manifest) return fail("manifest.json invalide: " + manifest.error());
            found.manifest = std::move(*manifest);
        } else if (name == kPlainPayloadEntry || name == kEncryptedPayloadEntry) {
            found.payload = std::move(bytes);
            // Both payload names fill the same slot; the name is kept because read_bundle also
            // decides by it whether to decrypt.
            found.payload_name = name;
        }
        return {};
    }));
    return found;
}

// hex_decode reads any text; a salt must be whole pairs of ASCII characters to mean its bytes.
bool salt_is_pairs(const std::string& salt) {
    return salt.size() % 2 == 0 && std::all_of(salt.begin(), salt.end(), [](char c) { return (c & 0x80) == 0; });
}

Result<std::string> decrypted_payload(const BundleManifest& manifest, const std::string& payload,
                                      const std::optional<std::string>& password) {
    // An empty password counts as none, just as on export.
    if (!password || password->empty()) return fail("Mot de passe requis pour ce bundle chiffre");
    if (!manifest.salt) return fail("Salt manquant dans manifest");
    if (!salt_is_pairs(*manifest.salt)) return fail("Salt invalide dans manifest");
    const CryptoKey key = TRY(derive_password_key(*password, *manifest.salt));
    if (!is_valid_utf8(payload)) return fail("payload.enc doit etre UTF-8 base64");
    return decrypt_base64(key, payload);
}

}  // namespace

Result<ReadBundle> read_bundle(std::span<const uint8_t> archive, const std::optional<std::string>& password) {
    Entries entries = TRY(read_entries(archive));
    if (!entries.manifest) return fail("manifest.json manquant dans le bundle");
    if (!entries.payload) return fail("payload manquant dans le bundle");
    const BundleManifest& manifest = *entries.manifest;
    if (manifest.schema != kBundleSchema) return fail("Schema incompatible: " + manifest.schema);
    // The checksum covers the entry as stored. For an encrypted bundle that is the encrypted text,
    // so damage is reported before a password is needed. The comparison is exact, so the manifest
    // must give lower-case hex.
    if (checksum_hex(*entries.payload) != manifest.checksum_sha256)
        return fail("Checksum SHA256 invalide (bundle corrompu ou altere)");

    std::string text;
    // Either sign is enough: payload.json under a manifest marked as encrypted is decrypted, and
    // so is payload.enc under one that is not.
    if (manifest.encrypted || entries.payload_name == kEncryptedPayloadEntry) {
        text = TRY(decrypted_payload(manifest, *entries.payload, password));
    } else {
        if (!is_valid_utf8(*entries.payload)) return fail("payload.json UTF-8 invalide");
        text = std::move(*entries.payload);
    }
    auto payload = parse_bundle_payload(text);
    if (!payload) return fail("Payload JSON invalide: " + payload.error());
    return ReadBundle{manifest, std::move(*payload)};
}

Result<BundleImportResult> import_bundle(sqlite3* db, std::span<const uint8_t> archive, MergeStrategy strategy,
                                         const std::optional<std::string>& password) {
    return merge_read_bundle(store::batches_on(db), TRY(read_bundle(archive, password)), strategy);
}

Result<BundleImportResult> merge_read_bundle(const store::BatchRunner& run, ReadBundle bundle, MergeStrategy strategy) {
    BundleImportResult result;
    result.merged = TRY(merge_bundle(run, bundle.payload, strategy));
    result.manifest = std::move(bundle.manifest);
    return result;
}

}  // namespace brimel::bundle
