// The search text typed by the user, turned into a full-text match expression and run: whatever
// the text, the search answers rows or none, never an SQL error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.hpp"
#include "fuzz_database.hpp"
#include "store/search.hpp"
#include "store/sqlite.hpp"

namespace {

// Built on the first call and shared by all later inputs, which works because the target only
// searches it. The three clips hold plain words, full-text operators with quotes, and accented and
// Japanese text.
sqlite3* searched_database() {
    static brimel::store::Connection db = [] {
        auto conn = brimel::fuzz::fresh_database();
        brimel::fuzz::check(
            brimel::store::exec_batch(conn.get(),
                                      "INSERT INTO clips (id, content, content_type, project_id, created_at) VALUES "
                                      "('a', 'hello world example.com', 'text', 'inbox', 1), "
                                      "('b', 'SELECT * FROM \"quoted\" AND OR NOT NEAR(x y)', 'code', 'inbox', 2), "
                                      "('c', 'caf\xc3\xa9 na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac', 'text', 'inbox', 3);")
                .has_value(),
            "seed clips");
        return conn;
    }();
    return db.get();
}

}  // namespace

// Builds the match expression on its own to check it, then searches with the raw text twice: over
// all projects and within one. No expression at all is accepted, but the searches must still
// succeed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expression = store::build_fts_query(text);
    if (expression) fuzz::check(!expression->empty(), "an expression is never empty");
    auto rows = store::search_clips(searched_database(), text, std::nullopt);
    if (!rows) {
        // Printed first because check aborts with a fixed message, and the SQL error would be
        // lost.
        std::fprintf(stderr, "[fuzz] search error: %s\n", rows.error().c_str());
        fuzz::check(false, "a search text never makes the search fail");
    }
    // All three clips are in 'inbox', so the project filter does not empty the search.
    auto in_project = store::search_clips(searched_database(), text, std::string("inbox"));
    fuzz::check(in_project.has_value(), "a search text never makes the project search fail");
    return 0;
}
