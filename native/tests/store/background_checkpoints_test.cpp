#include "store/background_checkpoints.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/connection.hpp"
#include "store/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace brimel::store {
namespace {

// A WAL database whose own connection never checkpoints, as during a bulk deletion.
class UncheckpointedDatabase {
public:
    UncheckpointedDatabase() : path_(dir_.path() / "brimel.db") {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
        conn_ = Connection(raw);
        run("PRAGMA journal_mode=WAL; CREATE TABLE t (body BLOB)");
        sqlite3_wal_autocheckpoint(raw, 0);
    }
    void run(const std::string& sql) {
        auto r = exec_batch(conn_.get(), sql.c_str());
        ASSERT_TRUE(r) << r.error();
    }
    // A few hundred pages into the log, in one commit.
    void write_pages() { run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                "INSERT INTO t SELECT randomblob(3000) FROM n"); }
    uintmax_t log_bytes() const { return std::filesystem::file_size(path_.string() + "-wal"); }
    sqlite3* db() const { return conn_.get(); }

private:
    test::TempDir dir_;
    std::filesystem::path path_;
    Connection conn_;
};

TEST(BackgroundCheckpoints, CopiesTheLogSoThatTheWriterStartsItAgainInsteadOfGrowingIt) {
    UncheckpointedDatabase without;
    without.write_pages();
    const auto one_commit = without.log_bytes();
    without.write_pages();
    EXPECT_GT(without.log_bytes(), one_commit * 3 / 2) << "with nothing copied, the log only grows";

    UncheckpointedDatabase with;
    with.write_pages();
    ASSERT_EQ(with.log_bytes(), one_commit);
    {
        BackgroundCheckpoints checkpoints(with.db());
        EXPECT_TRUE(checkpoints.running());
    }
    with.write_pages();
    EXPECT_EQ(with.log_bytes(), one_commit) << "the log was copied whole and written again from its start";
}

TEST(BackgroundCheckpoints, ADatabaseInMemoryHasNoFileToCheckpoint) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    Connection conn(raw);
    BackgroundCheckpoints checkpoints(conn.get());
    EXPECT_FALSE(checkpoints.running());
}

}  // namespace
}  // namespace brimel::store
