// A history JSON document imported into the clips table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bundle/history_json.hpp"
#include "fuzz_check.hpp"
#include "fuzz_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = bundle::parse_history_json(text);
    if (!parsed) {
        fuzz::check(!parsed.error().empty(), "a refused document says why");
        return 0;
    }
    auto db = fuzz::fresh_database();
    // A fresh database on a working disk refuses single rows at most, never the whole import.
    const auto added = bundle::insert_history(db.get(), *parsed);
    fuzz::check(added.has_value(), "an import into a working database succeeds");
    fuzz::check(*added <= parsed->clips.size(), "no more rows added than items read");
    return 0;
}
