// A text-expander match file (YAML) imported into the vault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bundle/espanso_import.hpp"
#include "fuzz_check.hpp"
#include "fuzz_database.hpp"

// Imports the bytes as a match file into folder "General" of a database made for this input alone.
// A refusal is fine if its error has text; success is not checked further.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    auto db = fuzz::fresh_database();
    auto result = bundle::import_espanso(db.get(), std::string_view(reinterpret_cast<const char*>(data), size), "General");
    if (!result) fuzz::check(!result.error().empty(), "a refused file says why");
    return 0;
}
