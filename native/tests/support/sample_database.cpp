/*
 * Builds a database in a temporary directory, fills it with one statement and returns the file's
 * bytes, which are read only after the connection's scope has ended.
 */
#include "support/sample_database.hpp"

#include <stdexcept>

#include "store/database.hpp"
#include "store/sqlite.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace brimel::test {

std::string sample_database_bytes(int clips) {
    TempDir dir;
    const auto file = dir.path() / "brimel.db";
    {
        auto conn = store::init_database_at(file);
        if (!conn) throw std::runtime_error("sample database: " + conn.error());
        // For 3 clips this inserts clip-1 to clip-3, created at 1 to 3. The random 80 hex digits
        // make each call's bytes differ.
        const std::string fill =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(clips) +
            ") INSERT INTO clips (id, content, content_type, created_at) "
            "SELECT 'clip-' || i, 'sample clip ' || i || ' ' || hex(randomblob(40)), 'text', i FROM n";
        if (auto filled = store::exec_batch(conn->get(), fill.c_str()); !filled)
            throw std::runtime_error("sample database: " + filled.error());
    }
    return read_file(file);
}

}  // namespace brimel::test
