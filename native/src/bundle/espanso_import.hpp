// Text-expander match files (YAML) read into snippets: the static matches become vault items of
// one folder; matches that need variables, forms, scripts or rich output are only counted.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/write_batches.hpp"
#include "util/result.hpp"

namespace brimel::bundle {

struct EspansoImportResult {
    uint64_t imported = 0;
    uint64_t skipped_dynamic = 0;
    uint64_t skipped_duplicate = 0;
    uint64_t skipped_invalid = 0;
    std::vector<std::string> warnings;
};

// Match files are small: a few hundred matches, a few KiB up to a few hundred KiB for the largest
// collections. 4 MiB leaves room for ten times that, while the reader's tree, which takes up to
// some seventy bytes of memory per byte of text, stays under 300 MiB (80,000 short matches in
// 4 MiB) and reading takes seconds, not minutes.
inline constexpr size_t kEspansoMaxTextBytes = size_t{4} << 20;

inline constexpr const char* kEspansoEmptyText = "YAML Espanso vide";
inline constexpr const char* kEspansoTooLargeText = "Fichier Espanso trop volumineux: {} octets, la limite est de {} Mio";
inline constexpr const char* kEspansoInvalidText = "YAML invalide: {}";
inline constexpr const char* kEspansoNoVariantText =
    "YAML invalide: data did not match any variant of untagged enum EspansoDocument";
inline constexpr const char* kEspansoDuplicateWarning = "Raccourci deja present, ignore: /{}";
inline constexpr const char* kEspansoInsertErrorText = "Insert vault_item: {}";

// One YAML document: a mapping whose `matches` is the list of match records, or that list bare.
// The text is read and every row built before the first batch runs; a text over
// kEspansoMaxTextBytes or that is no such document is refused whole, before anything is written.
// Each candidate's shortcut is looked up right before its insert, in the same batch, so writers
// that run between batches are seen as they would be between two rows. An insert that fails
// stops the import, keeping the rows written before it; a batch whose commit fails is lost whole.
Result<EspansoImportResult> import_espanso(std::string_view yaml_text, const std::string& folder,
                                           const store::BatchRunner& run_batch,
                                           size_t batch_rows = store::kWriteBatchRows);
// The same on a connection the caller holds for the whole run.
Result<EspansoImportResult> import_espanso(sqlite3* db, std::string_view yaml_text,
                                           const std::string& folder);

}  // namespace brimel::bundle
