// Text-expander match files (YAML) read into snippets: the static matches become vault items of
// one folder; matches that need variables, forms, scripts or rich output are only counted.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::bundle {

struct EspansoImportResult {
    uint64_t imported = 0;
    uint64_t skipped_dynamic = 0;
    uint64_t skipped_duplicate = 0;
    uint64_t skipped_invalid = 0;
    std::vector<std::string> warnings;
};

inline constexpr const char* kEspansoEmptyText = "YAML Espanso vide";
inline constexpr const char* kEspansoInvalidText = "YAML invalide: {}";
inline constexpr const char* kEspansoNoVariantText =
    "YAML invalide: data did not match any variant of untagged enum EspansoDocument";
inline constexpr const char* kEspansoDuplicateWarning = "Raccourci deja present, ignore: /{}";
inline constexpr const char* kEspansoInsertErrorText = "Insert vault_item: {}";

// One YAML document: a mapping whose `matches` is the list of match records, or that list bare.
// A text that is no such document is refused whole, before anything is written; an insert that
// fails stops the import, keeping the rows written before it.
[[nodiscard]] Result<EspansoImportResult> import_espanso(sqlite3* db, std::string_view yaml_text,
                                                         const std::string& folder);

}  // namespace brimel::bundle
