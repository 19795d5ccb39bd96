// Writing a bundle of the local data: the newest non-secret clips and, as chosen, the projects,
// snippets, rules and webhooks; encrypted under a password when one is given. Reads only: the
// database is never written.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/bundle_payload.hpp"
#include "bundle/bundle_records.hpp"
#include "store/sqlite.hpp"
#include "util/result.hpp"

namespace brimel::bundle {

struct BundleExportOptions {
    bool projects = true;
    bool vault_items = true;
    bool rules = true;
    bool webhooks = true;
    std::optional<std::string> password;  // encrypts when present and not empty, used exactly as given
};

// One object per row, its keys the column names, each value by its storage class (NULL null,
// INTEGER integer, REAL number or null when not finite, TEXT text, BLOB Base64).
Result<std::vector<SortedJson>> rows_to_json(sqlite3* db, std::string_view sql);
Result<SortedJson> bundle_clip_from_row(const store::Statement& row);
Result<BundlePayload> collect_bundle_data(sqlite3* db, const BundleExportOptions& options);

// The archive as Base64, its file name and its manifest. The key derivation and the encryption run
// here too: the caller holds the database lock throughout, so nothing changes under the export.
Result<BundleExportResult> export_bundle(sqlite3* db, const BundleExportOptions& options);

}  // namespace brimel::bundle
