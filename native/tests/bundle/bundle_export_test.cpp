// What a bundle collects from the database: the newest non-secret clips in their exported form,
// the other kinds by storage class, and what the options leave out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle/bundle_export.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"

namespace brimel::bundle {
namespace {

using ::testing::HasSubstr;

// Fills the database of a fake app with rows through plain SQL, runs collect_bundle_data on it and
// checks the lists in the payload or the error text. Each test has its own app and so starts from
// a fresh database, which already holds the inbox project. Writing by SQL lets the tests store
// values of unexpected types, such as a blob as a colour or a word as a time. Clips have a helper
// of their own because several tests need them.
class BundleCollect : public testing::Test {
protected:
    sqlite3* db() { return app->raw_db(); }
    void add_clip(const std::string& id, int64_t created_at, int64_t secret = 0,
                  const store::SqlValue& expires = nullptr) {
        // The content is derived from the id, so clip "a" holds "c-a". A failed ASSERT here leaves
        // only this helper, not the calling test.
        ASSERT_TRUE(store::execute(
            db(),
            "INSERT INTO clips (id, content, content_type, project_id, tags, is_starred, created_at, "
            "is_secret, expires_at) VALUES (?1, 'c-' || ?1, 'text', 'inbox', '[\"work\"]', 1, ?2, ?3, ?4)",
            {id, created_at, secret, expires}));
    }
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
};

TEST_F(BundleCollect, AClipIsExportedWithItsElevenKeysAndTheTagsAsStoredText) {
    add_clip("a", 5, 0, int64_t{1});  // expired, not yet swept: exported all the same
    ASSERT_TRUE(store::execute(db(), "UPDATE clips SET summary = 's', source_app = NULL WHERE id = 'a'"));
    auto payload = collect_bundle_data(db(), {});
    ASSERT_TRUE(payload) << payload.error();
    ASSERT_EQ(payload->clips.size(), 1u);
    // `tags` is a string holding JSON, hence the escaped quotes, while is_starred turns from 1
    // into a boolean. The secret flag is not among the exported keys.
    EXPECT_EQ(to_json_text(payload->clips[0]),
              R"({"content":"c-a","content_type":"text","created_at":5,"expires_at":1,"id":"a","is_starred":true,)"
              R"("project_id":"inbox","source_app":null,"source_url":null,"summary":"s","tags":"[\"work\"]"})");
}

TEST_F(BundleCollect, OnlyTheNewestTenThousandNonSecretClipsGo) {
    // One transaction around the loop spares SQLite a commit for each of the 10,005 inserts.
    ASSERT_TRUE(store::exec_batch(db(), "BEGIN"));
    for (int64_t i = 0; i < 10'005; ++i) add_clip("n" + std::to_string(i), 1000 + i);
    ASSERT_TRUE(store::exec_batch(db(), "COMMIT"));
    // This clip is newer than the rest. If the limit were applied before secret clips are filtered
    // out, it would take a place and leave 9,999 clips, so the size check below also proves the
    // order of the two steps.
    add_clip("secret-newest", 999'999, 1);
    auto payload = collect_bundle_data(db(), {});
    ASSERT_TRUE(payload) << payload.error();
    ASSERT_EQ(payload->clips.size(), 10'000u);
    EXPECT_EQ(payload->clips.front()["id"], "n10004");
    // 10,005 clips less the limit of 10,000 drops the five oldest, n0 to n4. The list runs from
    // newest to oldest and ends at n5.
    EXPECT_EQ(payload->clips.back()["id"], "n5");
    for (const auto& clip : payload->clips) ASSERT_NE(clip["id"], "secret-newest");
}

TEST_F(BundleCollect, OtherKindsFollowTheStorageClassOfEachValue) {
    ASSERT_TRUE(store::execute(db(), "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p', 'P', ?1, 1, 2)",
                        {store::SqlBlob{{0x00, 0xff, 0x10}}}));
    // 9e999 is too large for a double, and SQLite stores it as infinity.
    ASSERT_TRUE(store::execute(db(), "INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) "
                                     "VALUES ('r1', 'n', 'x', 'project', 'p', 1.5), ('r2', 'n', 'x', 'project', 'p', 9e999)"));
    ASSERT_TRUE(store::execute(db(),
                               "INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at) "
                               "VALUES ('w', 'W', 'http://h/', NULL, '[\"url\"]', 1, 7)"));
    auto payload = collect_bundle_data(db(), {});
    ASSERT_TRUE(payload) << payload.error();
    std::vector<std::string> projects;
    for (const auto& p : payload->projects) projects.push_back(to_json_text(p));
    // A blob is exported as Base64: the bytes 00 FF 10 become "AP8Q". The list also holds the
    // inbox, so the test looks for one element instead of comparing the whole.
    EXPECT_THAT(projects, testing::Contains(R"({"color":"AP8Q","created_at":1,"id":"p","name":"P","updated_at":2})"));
    ASSERT_EQ(payload->rules.size(), 2u);
    EXPECT_EQ(payload->rules[0]["is_active"], 1.5);
    EXPECT_TRUE(payload->rules[1]["is_active"].is_null());  // infinity has no JSON form
    ASSERT_EQ(payload->webhooks.size(), 1u);
    // Here is_active stays the number 1, since these kinds keep the stored value, unlike the
    // boolean is_starred of a clip.
    EXPECT_EQ(to_json_text(payload->webhooks[0]),
              R"({"content_types":"[\"url\"]","created_at":7,"id":"w","is_active":1,"name":"W","project_id":null,"url":"http://h/"})");
}

TEST_F(BundleCollect, AKindLeftOutIsAnEmptyListAndItsTableIsNotRead) {
    // With a row in the table, an empty list can only come from the option.
    ASSERT_TRUE(store::execute(db(), "INSERT INTO vault_items (title, content, created_at, updated_at) VALUES ('t', 'c', 1, 1)"));
    // Without its table a query on rules must fail, so the success below proves that none was
    // made. An empty list alone would not show that.
    ASSERT_TRUE(store::exec_batch(db(), "DROP TABLE rules"));
    BundleExportOptions options;
    options.rules = false;
    options.vault_items = false;
    auto payload = collect_bundle_data(db(), options);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_TRUE(payload->vault_items.empty());
    EXPECT_TRUE(payload->rules.empty());
    EXPECT_FALSE(payload->projects.empty());  // the inbox

    // The same database now fails, and the SQLite message reaches the caller unchanged.
    options.rules = true;
    auto failed = collect_bundle_data(db(), options);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no such table: rules");
}

TEST_F(BundleCollect, AStoredValueOfAnotherTypeFailsTheExport) {
    add_clip("a", 1);
    // SQLite keeps the word as text. Clips are read with fixed types, unlike the other kinds, so
    // one such row fails the whole export instead of being skipped or passed on.
    ASSERT_TRUE(store::execute(db(), "UPDATE clips SET created_at = 'late' WHERE id = 'a'"));
    auto failed = collect_bundle_data(db(), {});
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), HasSubstr("10"));
}

}  // namespace
}  // namespace brimel::bundle
