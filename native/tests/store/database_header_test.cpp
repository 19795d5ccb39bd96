/*
 * Lays a file in a fresh temporary folder, runs check_database_file on it and compares the answer
 * with the expected one: success, or an error that begins with a given text. The damaged databases
 * are cut or altered copies of one sample, so a refusal comes from the change made to it. A second
 * test fixes the whole message for a cut file, with both byte counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "store/database_header.hpp"
#include "support/files.hpp"
#include "support/sample_database.hpp"
#include "support/temp_dir.hpp"

namespace brimel::store {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr const char* kCutShort = "the database file is cut short";

// Built on the first call and then shared by reference, so both tests compare against the same
// bytes.
const std::string& real_database() {
    static const std::string bytes = test::sample_database_bytes(3000);
    return bytes;
}

// SQLite keeps its page size in bytes 16 and 17 of the header, high byte first: 3 and 0 make 3 *
// 256 = 768, which is no power of two. The text is taken by value, so the shared sample stays
// unchanged; it must hold at least 18 bytes.
std::string with_page_size(std::string bytes, unsigned char high, unsigned char low) {
    bytes[16] = static_cast<char>(high);
    bytes[17] = static_cast<char>(low);
    return bytes;
}

struct Case {
    const char* what;
    std::function<void(const fs::path& file)> lay;  // puts what the case is at `file`
    const char* refused;                            // the start of the error, or nullptr for none
};

TEST(CheckDatabaseFile, RefusesWhatIsNoDatabaseOrIsCutShortAndNothingElse) {
    // Above 200 KiB, even the half still holds the full 100-byte header, so its refusal is about
    // length and not about a damaged header.
    ASSERT_GT(real_database().size(), 200u * 1024) << "the sample is meant to reach far past its header";
    const std::string& real = real_database();
    const std::string half = real.substr(0, real.size() / 2);
    const Case cases[] = {
        {"no file: a new database", [](const fs::path&) {}, nullptr},
        {"an empty file: a new database", [](const fs::path& f) { write_file(f, ""); }, nullptr},
        {"a real database", [&](const fs::path& f) { write_file(f, real); }, nullptr},
        {"a real database with bytes after its pages", [&](const fs::path& f) { write_file(f, real + "tail"); },
         nullptr},
        {"a folder in its place: SQLite says what is wrong", [](const fs::path& f) { fs::create_directories(f); },
         nullptr},
        {"text", [](const fs::path& f) { write_file(f, std::string(4096, 'x') + "not a database"); },
         kNotADatabaseText},
        {"a few bytes of the signature", [](const fs::path& f) { write_file(f, "SQLite"); }, kNotADatabaseText},
        {"a page size SQLite never writes", [&](const fs::path& f) { write_file(f, with_page_size(real, 3, 0)); },
         kNotADatabaseText},
        {"the header alone", [&](const fs::path& f) { write_file(f, real.substr(0, 100)); }, kCutShort},
        {"less than the header", [&](const fs::path& f) { write_file(f, real.substr(0, 60)); }, kCutShort},
        {"cut to half", [&](const fs::path& f) { write_file(f, half); }, kCutShort},
        {"one byte short", [&](const fs::path& f) { write_file(f, real.substr(0, real.size() - 1)); }, kCutShort},
        {"cut to half beside an empty log", [&](const fs::path& f) {
             write_file(f, half);
             write_file(fs::path(f.string() + "-wal"), "");
         },
         kCutShort},
        // A checkpoint cut off by a crash: the log still holds the pages the file lacks.
        {"cut to half beside a log with frames", [&](const fs::path& f) {
             write_file(f, half);
             // Compared with the row before it, only the log's size differs: 4096 bytes let the
             // cut file pass, 0 bytes do not.
             write_file(fs::path(f.string() + "-wal"), std::string(4096, '\0'));
         },
         nullptr},
    };
    for (const Case& c : cases) {
        // A new folder for each row, or the "-wal" file of one case would lie beside the database
        // of the next.
        TempDir dir;
        const fs::path file = dir.path() / "brimel.db";
        c.lay(file);
        const Status checked = check_database_file(file);
        if (!c.refused) {
            EXPECT_TRUE(checked) << c.what << ": " << checked.error();
            continue;
        }
        // Stops the whole test when a bad file is accepted, since there would be no error to read
        // below.
        ASSERT_FALSE(checked) << c.what;
        EXPECT_TRUE(checked.error().starts_with(c.refused)) << c.what << ": " << checked.error();
    }
}

TEST(CheckDatabaseFile, ACutShortFileSaysHowMuchOfItIsThere) {
    TempDir dir;
    const fs::path file = dir.path() / "brimel.db";
    const std::string& real = real_database();
    write_file(file, real.substr(0, 8192));
    const Status checked = check_database_file(file);
    ASSERT_FALSE(checked);
    // The file holds 8192 bytes, yet the total is the full sample's size, so it has to come from
    // the header that survived the cut.
    EXPECT_EQ(checked.error(), std::string(kCutShort) + ": it holds 8192 of its " + std::to_string(real.size()) +
                                   " bytes");
}

}  // namespace
}  // namespace brimel::store
