/*
 * Exports the database as a zip archive in Base64, holding a manifest and one payload entry.
 * export_bundle drives the steps: collect the rows as JSON, encrypt them if a password is given,
 * describe the finished entry in the manifest, then write both. The payload must be final before
 * the manifest is filled, since the checksum and salt come from it. Failures passed through TRY
 * end the export without a partial result.
 */
#include "bundle/bundle_export.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

#include "bundle/bundle_format.hpp"
#include "bundle/zip_archive.hpp"
#include "crypto.hpp"
#include "store/project_store.hpp"
#include "store/rule_store.hpp"
#include "store/webhook_store.hpp"
#include "util/base64.hpp"
#include "util/version.hpp"

namespace brimel::bundle {

namespace {

// The column order is a contract with bundle_clip_from_row, which reads by position. Secret clips
// are filtered out here, and beyond 10000 clips the oldest are left out.
constexpr const char* kClipQuery =
    "SELECT id, content, content_type, project_id, source_app, source_url, tags, is_starred, expires_at, summary, "
    "created_at FROM clips WHERE is_secret = 0 ORDER BY created_at DESC LIMIT 10000";

// Goes by the type of the stored value, not the column's declared type, because SQLite lets the
// two differ from row to row.
SortedJson column_value(const store::Statement& row, int col) {
    sqlite3_stmt* stmt = row.raw();
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt, col);
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, col);
            // JSON has no infinity or NaN, so such a value is written as null.
            return std::isfinite(v) ? SortedJson(v) : SortedJson(nullptr);
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            // The length is asked for after the text, since fetching the text may convert the
            // value. Passing it explicitly keeps text that contains a zero byte whole.
            return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
            // JSON cannot hold raw bytes, hence Base64. SQLite gives a null pointer for an empty
            // blob, which is harmless with the length 0 that goes with it.
            return base64_encode({data, static_cast<size_t>(sqlite3_column_bytes(stmt, col))});
        }
        default:
            return nullptr;
    }
}

// A table that was not chosen gives an empty list, so its count in the manifest is 0, just as for
// a chosen table without rows.
Result<std::vector<SortedJson>> rows_if(bool included, sqlite3* db, std::string_view sql) {
    if (!included) return std::vector<SortedJson>{};
    return rows_to_json(db, sql);
}

// The payload as it goes into the archive. The salt is present exactly when the content is
// encrypted.
struct PayloadEntry {
    std::string name;
    std::string content;
    std::optional<std::string> salt;
};

Result<PayloadEntry> payload_entry(const std::string& json, const std::optional<std::string>& password) {
    // An empty password means no encryption, the same as none at all.
    if (!password || password->empty()) return PayloadEntry{kPlainPayloadEntry, json, std::nullopt};
    std::string salt = generate_salt();
    const CryptoKey key = TRY(derive_password_key(*password, salt));
    const auto blob = TRY(encrypt_bytes(key, json));
    // The salt is returned with the content because the same key cannot be derived again from the
    // password without it.
    return PayloadEntry{kEncryptedPayloadEntry, base64_encode(blob), std::move(salt)};
}

}  // namespace

Result<std::vector<SortedJson>> rows_to_json(sqlite3* db, std::string_view sql) {
    auto stmt = TRY(store::Statement::prepare(db, sql));
    std::vector<std::string> names;
    // The names are copied, as SQLite owns the returned pointers and may invalidate them later.
    for (int col = 0; col < stmt.column_count(); ++col) names.emplace_back(sqlite3_column_name(stmt.raw(), col));
    std::vector<SortedJson> rows;
    while (TRY(stmt.step())) {
        SortedJson object = SortedJson::object();
        // Columns are keyed by name, so if a query returned two with the same name, the later one
        // would replace the earlier.
        for (int col = 0; col < static_cast<int>(names.size()); ++col) object[names[col]] = column_value(stmt, col);
        rows.push_back(std::move(object));
    }
    return rows;
}

// Positions 0 to 10 follow the SELECT list of kClipQuery; a column added or moved there must be
// changed here as well. Columns read with the opt_ methods become JSON null when they hold no
// value.
Result<SortedJson> bundle_clip_from_row(const store::Statement& row) {
    SortedJson clip = SortedJson::object();
    clip["id"] = TRY(row.text(0));
    clip["content"] = TRY(row.text(1));
    clip["content_type"] = TRY(row.text(2));
    clip["project_id"] = json_or_null<SortedJson>(TRY(row.opt_text(3)));
    clip["source_app"] = json_or_null<SortedJson>(TRY(row.opt_text(4)));
    clip["source_url"] = json_or_null<SortedJson>(TRY(row.opt_text(5)));
    // The stored array text itself, as the bundle has always carried it.
    clip["tags"] = TRY(row.text(6));
    clip["is_starred"] = TRY(row.boolean(7));
    clip["expires_at"] = json_or_null<SortedJson>(TRY(row.opt_int64(8)));
    clip["summary"] = json_or_null<SortedJson>(TRY(row.opt_text(9)));
    clip["created_at"] = TRY(row.int64(10));
    return clip;
}

// Clips are collected whatever the options say; the other four lists depend on their flags.
Result<BundlePayload> collect_bundle_data(sqlite3* db, const BundleExportOptions& options) {
    BundlePayload payload;
    auto stmt = TRY(store::Statement::prepare(db, kClipQuery));
    while (TRY(stmt.step())) payload.clips.push_back(TRY(bundle_clip_from_row(stmt)));
    payload.projects = TRY(rows_if(options.projects, db, store::select_sql(store::kProjectTable)));
    payload.vault_items = TRY(rows_if(options.vault_items, db,
                                      "SELECT id, title, content, folder, shortcut, type, created_at, updated_at "
                                      "FROM vault_items"));
    payload.rules = TRY(rows_if(options.rules, db, store::select_sql(store::kRuleTable)));
    payload.webhooks = TRY(rows_if(options.webhooks, db, store::select_sql(store::kWebhookTable)));
    return payload;
}

Result<BundleExportResult> export_bundle(sqlite3* db, const BundleExportOptions& options) {
    const BundlePayload payload = TRY(collect_bundle_data(db, options));
    const PayloadEntry entry = TRY(payload_entry(payload_json_text(payload), options.password));

    BundleExportResult result;
    BundleManifest& m = result.manifest;
    m.schema = kBundleSchema;
    m.app_version = kAppVersion;
    m.exported_at = rfc3339_utc(std::chrono::system_clock::now());
    // payload_entry sets a salt only when it encrypts, so its presence serves as the flag.
    m.encrypted = entry.salt.has_value();
    m.salt = entry.salt;
    // Taken over the entry's content as archived, which for an encrypted bundle is the Base64
    // text. It can therefore be checked without the password.
    m.checksum_sha256 = checksum_hex(entry.content);
    // These sizes come from the collected lists, so they stay readable in the manifest even when
    // the payload is encrypted.
    m.counts = {payload.clips.size(), payload.projects.size(), payload.vault_items.size(), payload.rules.size(),
                payload.webhooks.size()};
    m.excluded = {"credentials", "secret_clips", "sensitive_settings"};

    // The manifest itself is never encrypted: a reader needs its salt before the key can be
    // derived.
    const std::string manifest_text = to_pretty_json_text(to_json(m));
    const std::vector<ZipEntryToWrite> entries = {{kManifestEntry, manifest_text}, {entry.name, entry.content}};
    const auto archive = TRY(write_zip(entries, std::time(nullptr)));
    result.data_base64 = base64_encode(archive);
    result.filename = bundle_filename(std::chrono::system_clock::now());
    return result;
}

}  // namespace brimel::bundle
