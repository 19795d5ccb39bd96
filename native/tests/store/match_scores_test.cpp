#include "store/match_scores.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/search.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "support/search_history.hpp"

namespace brimel::store {
namespace {

struct Scored {
    int64_t rowid;
    double score;
    // The same double, to the last bit: equal scores make the ties, and the ties the order.
    bool operator==(const Scored& o) const { return rowid == o.rowid && std::memcmp(&score, &o.score, sizeof score) == 0; }
};

void PrintTo(const Scored& s, std::ostream* os) { *os << s.rowid << ":" << std::hexfloat << s.score; }

class MatchScoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = test::FakeApp::create();
        db_ = app_->raw_db();
        test::fill_search_history(db_);
    }
    std::vector<Scored> ours(const std::string& query, const std::vector<int64_t>* within = nullptr) {
        auto matches = score_matches(db_, fts_terms(query), within);
        EXPECT_TRUE(matches) << matches.error();
        std::vector<Scored> out;
        for (const ScoredMatch& m : matches.value_or(std::span<ScoredMatch>{})) out.push_back({m.rowid, m.score});
        return out;
    }
    std::vector<Scored> fts5s(const std::string& query, const char* and_sql = "") {
        auto rows = query_list<Scored>(
            db_,
            std::string("SELECT f.rowid, bm25(clips_fts) FROM clips_fts f JOIN clips c ON c.rowid = f.rowid "
                        "WHERE clips_fts MATCH ?1") + and_sql + " ORDER BY f.rowid",
            {*build_fts_query(query)},
            [](const Statement& row) -> Result<Scored> { return Scored{TRY(row.int64(0)), sqlite3_column_double(row.raw(), 1)}; });
        EXPECT_TRUE(rows) << rows.error();
        return rows.value_or(std::vector<Scored>{});
    }
    std::unique_ptr<test::FakeApp> app_;
    sqlite3* db_ = nullptr;
};

TEST_F(MatchScoresTest, EveryMatchHasTheScoreOfBm25ToTheLastBit) {
    auto work = query_list<int64_t>(db_, "SELECT rowid FROM clips WHERE project_id = 'work' ORDER BY rowid", {},
                                    [](const Statement& row) { return row.int64(0); });
    ASSERT_TRUE(work);
    size_t matched = 0;
    for (const std::string& query : test::search_history_queries()) {
        SCOPED_TRACE("'" + query + "'");
        const auto expected = fts5s(query);
        EXPECT_EQ(ours(query), expected);
        EXPECT_EQ(ours(query, &*work), fts5s(query, " AND c.project_id = 'work'"));
        matched += expected.size();
    }
    EXPECT_GT(matched, 2000u);  // the history gives each kind of query something to rank
}

// Within a transaction the search sees its own writes, as FTS5 does.
TEST_F(MatchScoresTest, AnOpenTransactionsWritesAreScored) {
    ASSERT_TRUE(exec_batch(db_, "BEGIN; INSERT INTO clips (id, content, content_type, tags, created_at) "
                                "VALUES ('new', 'kiwifruit kiwifruit', 'text', '[]', 99); DELETE FROM clips WHERE id = 'c1';"));
    EXPECT_EQ(ours("kiwi"), fts5s("kiwi"));
    ASSERT_TRUE(exec_batch(db_, "ROLLBACK"));
    EXPECT_EQ(ours("kiwi"), fts5s("kiwi"));
}

// FTS5 fails a query whose match has no length; the ranking then matches nothing rather than
// score a length it made up. The lengths of many matches are read in one pass, of a few one by one.
TEST_F(MatchScoresTest, AMatchWithoutItsLengthScoresNothing) {
    const struct {
        const char* query;
        const char* gone;  // which match's length is deleted
    } cases[] = {
        {"kiwi", "MIN"},
        {"kiwi", "MAX"},
        {"zest105", "MIN"},
        {"zest105", "MAX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " without the length of its " + c.gone + " rowid");
        auto savepoint = exec_batch(db_, "SAVEPOINT lengths");
        ASSERT_TRUE(savepoint) << savepoint.error();
        ASSERT_FALSE(ours(c.query).empty());
        auto deleted = execute(db_, std::string("DELETE FROM clips_fts_docsize WHERE id = (SELECT ") + c.gone +
                                        "(rowid) FROM clips_fts WHERE clips_fts MATCH ?1)",
                               {*build_fts_query(c.query)});
        ASSERT_TRUE(deleted) << deleted.error();
        EXPECT_EQ(ours(c.query), std::vector<Scored>{});
        ASSERT_TRUE(exec_batch(db_, "ROLLBACK TO lengths; RELEASE lengths"));
    }
}

TEST_F(MatchScoresTest, TermsThatMatchNothingScoreNothing) {
    for (const auto& terms : std::vector<std::vector<std::string>>{{}, {"nothing"}, {"kiwi", "nothing"}, {"\"\""}}) {
        auto matches = score_matches(db_, terms);
        ASSERT_TRUE(matches) << matches.error();
        EXPECT_TRUE(matches->empty());
    }
}

}  // namespace
}  // namespace brimel::store
