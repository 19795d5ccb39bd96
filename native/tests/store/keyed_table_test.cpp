// The insert that projects, rules and webhooks share, run on the projects table: what each choice
// does with an id already stored, and that an update in place leaves what points at the row alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/project_store.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"

namespace brimel::store {
namespace {

TEST(KeyedWriter, AnIdAlreadyStoredFailsIsKeptOrIsUpdatedInPlace) {
    struct Case {
        OnExisting on_existing;
        std::string error;  // empty: the insert succeeds
        bool written;
        Project stored;
    };
    const Project old_row{"p", "Old", "#111111", 1, 2};
    const Project new_row{"p", "New", "#222222", 3, 4};
    for (const auto& c : std::vector<Case>{
             {OnExisting::fail, "UNIQUE constraint failed: projects.id", false, old_row},
             {OnExisting::keep, "", false, old_row},
             {OnExisting::replace, "", true, new_row},
             // Projects have no switch: every column is updated.
             {OnExisting::replace_but_switch, "", true, new_row},
         }) {
        SCOPED_TRACE(static_cast<int>(c.on_existing));
        auto app = test::FakeApp::create();
        sqlite3* db = app->raw_db();
        ASSERT_TRUE(insert_project(db, old_row));
        ASSERT_TRUE(execute(db, "INSERT INTO clips (id, content, content_type, project_id, created_at) "
                                "VALUES ('c', 'x', 'text', 'p', 1)"));

        auto writer = prepare_project_writer(db, c.on_existing);
        ASSERT_TRUE(writer) << writer.error();
        const auto written = writer->insert(new_row);
        if (c.error.empty()) {
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(*written, c.written);
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), c.error);
        }
        // The same statement goes on to write a new id whatever the last row did.
        EXPECT_EQ(writer->insert({"q", "Other", "#333333", 0, 0}), true);

        const auto projects = list_projects(db).value();
        ASSERT_EQ(projects.size(), 3u);  // q, p and the Inbox, oldest first
        EXPECT_EQ(projects[0].id, "q");
        EXPECT_EQ(to_json(projects[1]), to_json(c.stored));
        EXPECT_EQ(query_single_value<std::string>(db, "SELECT project_id FROM clips WHERE id = 'c'"), "p");
    }
}

}  // namespace
}  // namespace brimel::store
