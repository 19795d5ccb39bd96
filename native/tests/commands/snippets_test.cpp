#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::FakeApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kUniqueShortcutText = "UNIQUE constraint failed: vault_items.shortcut";

class Snippets : public ::testing::Test {
protected:
    void SetUp() override { app = FakeApp::create(); }
    sqlite3* db() { return app->raw_db(); }

    static SortedJson item_args(const std::string& title, const std::string& folder, SortedJson shortcut) {
        SortedJson args = {{"title", title}, {"content", "body of " + title}, {"folder", folder}, {"itemType", "text"}};
        if (!shortcut.is_discarded()) args["shortcut"] = std::move(shortcut);
        return args;
    }
    Result<std::string> create_raw(const std::string& title, const std::string& folder = "General",
                                   SortedJson shortcut = SortedJson(SortedJson::value_t::discarded)) {
        return call(*app, "create_vault_item", item_args(title, folder, std::move(shortcut)));
    }
    SortedJson create(const std::string& title, const std::string& folder = "General",
                      SortedJson shortcut = SortedJson(SortedJson::value_t::discarded)) {
        auto r = create_raw(title, folder, std::move(shortcut));
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson();
    }
    Result<std::string> update(int64_t id, const std::string& title, const std::string& folder,
                               SortedJson shortcut = SortedJson(SortedJson::value_t::discarded)) {
        auto args = item_args(title, folder, std::move(shortcut));
        args["id"] = id;
        return call(*app, "update_vault_item", args);
    }
    SortedJson items(std::optional<std::string> folder = std::nullopt) {
        SortedJson args = SortedJson::object();
        if (folder) args["folder"] = *folder;
        auto r = call(*app, "get_vault_items", args);
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson::array();
    }
    std::vector<std::string> titles(std::optional<std::string> folder = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& item : items(std::move(folder))) out.push_back(item["title"]);
        return out;
    }
    std::vector<std::string> folders() {
        auto r = call(*app, "get_vault_folders");
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r).get<std::vector<std::string>>() : std::vector<std::string>{};
    }
    SortedJson by_shortcut(const std::string& typed) {
        auto r = call(*app, "get_vault_item_by_shortcut", {{"shortcut", typed}});
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r) : SortedJson("<error>");
    }
    int64_t count_rows() {
        auto n = store::query_single_value<int64_t>(db(), "SELECT COUNT(*) FROM vault_items");
        EXPECT_TRUE(n) << n.error();
        return n ? *n : -1;
    }

    std::unique_ptr<FakeApp> app;
};

TEST_F(Snippets, ShortcutsAreStoredInTheirNormalForm) {
    const std::vector<std::pair<SortedJson, SortedJson>> cases = {
        {"  /Sig  ", "sig"},
        {"//SIG", "sig"},
        {"/", nullptr},
        {"   ", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
        {"/ sig", " sig"},
        {"a/b/", "a/b/"},
        {"\xE3\x80\x80\xC2\xA0Tab\t\n", "tab"},        // ideographic space, no-break space, tab, line feed
        {"\xCE\xA3", "\xCF\x83"},                      // a lone capital sigma is the plain small sigma
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},      // at the end of a word it is the final sigma
        {"\xC4\xB0", "i\xCC\x87"},                     // dotted capital I: i and a combining dot above
        {"/\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},   // ÉTÉ
        {"\xE1\xBA\x9E", "\xC3\x9F"},                  // capital sharp s
    };
    int n = 0;
    for (const auto& [given, stored] : cases) {
        const auto answer = create("item " + std::to_string(n++), "General", given);
        EXPECT_EQ(answer["shortcut"], stored) << given.dump();
        // The row holds what the answer says.
        auto row = store::query_single_value<std::string>(
            db(), "SELECT COALESCE(shortcut, '<null>') FROM vault_items WHERE id = ?1", {answer["id"].get<int64_t>()});
        ASSERT_TRUE(row) << row.error();
        EXPECT_EQ(*row, stored.is_null() ? "<null>" : stored.get<std::string>()) << given.dump();
        // Several cases share a stored form; each starts from an empty table.
        ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", answer["id"]}}));
    }
    EXPECT_EQ(count_rows(), 0);
}

TEST_F(Snippets, LookupDropsLeadingSlashesAndLowerCasesButTrimsNothing) {
    const auto sig = create("sig", "General", "sig");
    create("blank sig", "General", "/ sig");
    create("path", "General", "a/b");
    create("summer", "General", "\xC3\xA9t\xC3\xA9");
    create("sigma", "General", "\xCE\xA3");
    create("dotted", "General", "\xC4\xB0");

    const std::vector<std::pair<std::string, SortedJson>> cases = {
        {"/sig", "sig"},          {"sig", "sig"},
        {"///sig", "sig"},        {"/SiG", "sig"},
        {"", nullptr},            {"///", nullptr},
        {" /sig", nullptr},       {"/sig ", nullptr},
        {"/A/b", "path"},         {"/ sig", "blank sig"},
        {"/\xC3\x89T\xC3\x89", "summer"},
        {"/\xCE\xA3", "sigma"},   {"\xCF\x83", "sigma"},
        {"\xC4\xB0", "dotted"},   {"i\xCC\x87", "dotted"},  {"i", nullptr},
    };
    for (const auto& [typed, title] : cases) {
        const auto found = by_shortcut(typed);
        if (title.is_null()) {
            EXPECT_TRUE(found.is_null()) << "'" << typed << "' found " << found.dump();
        } else {
            ASSERT_TRUE(found.is_object()) << "'" << typed << "' found " << found.dump();
            EXPECT_EQ(found["title"], title) << typed;
        }
    }
    // The answer is the whole stored item, its stored shortcut included.
    EXPECT_EQ(by_shortcut("/SIG"), sig);
}

TEST_F(Snippets, LookupAnswersNullWhenTheTableCannotBeRead) {
    create("sig", "General", "sig");
    ASSERT_TRUE(store::execute(db(), "UPDATE vault_items SET created_at = 'soon'"));
    EXPECT_TRUE(by_shortcut("sig").is_null());
    ASSERT_TRUE(store::exec_batch(db(), "DROP TABLE vault_items"));
    EXPECT_TRUE(by_shortcut("sig").is_null());
}

TEST_F(Snippets, ShortcutsAreUniqueAmongOtherItemsOnly) {
    const auto first = create("first", "General", "Sig");
    EXPECT_EQ(error_of(create_raw("second", "General", "/sig")), kUniqueShortcutText);
    EXPECT_EQ(count_rows(), 1);

    // Items without a shortcut coexist.
    for (const SortedJson none : {SortedJson(nullptr), SortedJson(""), SortedJson("/")}) create("none", "General", none);
    create("absent");
    EXPECT_EQ(count_rows(), 5);

    // Keeping one's own shortcut is no conflict; taking another's is, and changes nothing.
    const int64_t id = first["id"];
    ASSERT_TRUE(update(id, "first again", "General", "SIG"));
    const auto other = create("other", "General", "other");
    EXPECT_EQ(error_of(update(other["id"], "renamed", "Work", "sig")), kUniqueShortcutText);
    EXPECT_EQ(by_shortcut("other")["title"], "other");
    EXPECT_EQ(by_shortcut("other")["folder"], "General");

    // A deleted item's shortcut is free at once.
    ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", id}}));
    EXPECT_EQ(create("heir", "General", "sig")["shortcut"], "sig");
}

TEST_F(Snippets, CreateAnswersTheStoredItemAndUpdateReplacesAllButIdAndCreation) {
    int64_t created_at = 0;
    SortedJson made;
    {
        const ScopedFixedClock clock(1'700'000'000'000);
        auto r = call(*app, "create_vault_item",
                      {{"title", ""}, {"content", ""}, {"folder", ""}, {"shortcut", " /Mail "}, {"itemType", ""}});
        ASSERT_TRUE(r) << r.error();
        // Key order and integer forms are part of the answer.
        made = SortedJson::parse(*r);
        const int64_t id = made["id"];
        EXPECT_EQ(*r, "{\"id\":" + std::to_string(id) +
                          ",\"title\":\"\",\"content\":\"\",\"folder\":\"\",\"shortcut\":\"mail\",\"type\":\"\","
                          "\"created_at\":1700000000000,\"updated_at\":1700000000000}");
        created_at = made["created_at"];
    }
    EXPECT_THAT(items(), ElementsAre(made));

    {
        const ScopedFixedClock clock(1'700000'060'000);
        auto r = call(*app, "update_vault_item",
                      {{"id", made["id"]}, {"title", " T "}, {"content", "c"}, {"folder", "Work"}, {"itemType", "code"}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "null");
    }
    const auto after = items();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["id"], made["id"]);
    EXPECT_EQ(after[0]["title"], " T ");
    EXPECT_EQ(after[0]["content"], "c");
    EXPECT_EQ(after[0]["folder"], "Work");
    EXPECT_TRUE(after[0]["shortcut"].is_null());  // an update without a shortcut clears it
    EXPECT_EQ(after[0]["type"], "code");
    EXPECT_EQ(after[0]["created_at"], created_at);
    EXPECT_EQ(after[0]["updated_at"], 1'700'000'060'000);
}

TEST_F(Snippets, UpdateOrDeleteOfAMissingIdAnswersNullAndChangesNothing) {
    const auto kept = create("kept", "General", "k");
    const int64_t missing = kept["id"].get<int64_t>() + 100;
    auto r = update(missing, "x", "X", "x");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    r = call(*app, "delete_vault_item", {{"id", missing}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    EXPECT_THAT(items(), ElementsAre(kept));

    // Ids are never handed out again.
    ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", kept["id"]}}));
    EXPECT_THAT(items(), IsEmpty());
    EXPECT_GT(create("next")["id"].get<int64_t>(), kept["id"].get<int64_t>());
}

TEST_F(Snippets, ArgumentsAreCheckedBeforeTheBodyRuns) {
    EXPECT_FALSE(call(*app, "create_vault_item", {{"title", "t"}, {"content", "c"}, {"itemType", "text"}}));
    EXPECT_FALSE(call(*app, "update_vault_item", {{"id", 1.5}, {"title", "t"}, {"content", "c"}, {"folder", "f"},
                                                  {"itemType", "text"}}));
    EXPECT_FALSE(call(*app, "delete_vault_item", {{"id", "1"}}));
    EXPECT_FALSE(call(*app, "get_vault_item_by_shortcut", SortedJson::object()));
    EXPECT_FALSE(call(*app, "notify_snippet_pasted", {{"title", 3}}));
    EXPECT_EQ(count_rows(), 0);
    EXPECT_THAT(app->notices(), IsEmpty());
}

TEST_F(Snippets, ListsOrderByFolderBytesThenMostRecentlyUpdated) {
    auto at = [&](int64_t ms, const std::string& title, const std::string& folder) {
        const ScopedFixedClock clock(ms);
        return create(title, folder);
    };
    at(1000, "work old", "work");
    at(2000, "general old", "General");
    at(3000, "archive", "Archive");
    at(4000, "work new", "work");
    const auto general_new = at(5000, "general new", "General");
    at(6000, "lower general", "general");
    at(7000, "empty folder", "");

    EXPECT_THAT(titles(), ElementsAre("empty folder", "archive", "general new", "general old", "lower general",
                                      "work new", "work old"));
    EXPECT_THAT(titles("General"), ElementsAre("general new", "general old"));
    EXPECT_THAT(titles("general"), ElementsAre("lower general"));
    EXPECT_THAT(titles(""), ElementsAre("empty folder"));
    EXPECT_THAT(titles(" General"), IsEmpty());

    // An update moves an item to the front of its folder.
    {
        const ScopedFixedClock clock(8000);
        ASSERT_TRUE(update(general_new["id"].get<int64_t>() - 3, "general oldest", "General"));
    }
    EXPECT_THAT(titles("General"), ElementsAre("general oldest", "general new"));
}

TEST_F(Snippets, ListsAreTheRecordsAsTheItemAnswersWriteThem) {
    // Texts that need escaping, non-ASCII, a shortcut and none: the list, written from the rows,
    // must read byte for byte as the records each create answered.
    const std::vector<std::pair<std::string, SortedJson>> made = {
        {"tab\there \"quoted\" \\ \x01 caf\xc3\xa9 \xf0\x9f\x98\x80", SortedJson(SortedJson::value_t::discarded)},
        {"line\nbreak </script>", "snip"},
        {"", SortedJson(nullptr)},
    };
    std::vector<std::string> answers;
    for (size_t i = 0; i < made.size(); ++i) {
        const ScopedFixedClock clock(1000 + static_cast<int64_t>(i));
        auto r = create_raw(made[i].first, "F\xc3\xb6lder \"x\"", made[i].second);
        ASSERT_TRUE(r) << r.error();
        answers.insert(answers.begin(), *r);
    }
    std::string expected = "[";
    for (const auto& a : answers) expected += (expected.size() > 1 ? "," : "") + a;
    expected += "]";
    for (const auto& args : {SortedJson{{"folder", "F\xc3\xb6lder \"x\""}}, SortedJson::object()}) {
        auto r = call(*app, "get_vault_items", args);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, expected) << args.dump();
    }
    auto empty = call(*app, "get_vault_items", {{"folder", "none"}});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, "[]");
}

TEST_F(Snippets, RevisionHoldsWhileNothingIsWrittenAndMovesOnEveryWrite) {
    auto revision = [&] {
        auto r = call(*app, "get_vault_revision");
        EXPECT_TRUE(r) << r.error();
        return r ? SortedJson::parse(*r).get<std::string>() : std::string();
    };
    const int64_t id = create("kept", "General")["id"];
    std::string before = revision();
    items();
    folders();
    by_shortcut("kept");
    EXPECT_EQ(revision(), before) << "reads write nothing";

    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"create", [&] { create("new", "Other"); }},
        {"update", [&] { ASSERT_TRUE(update(id, "kept", "Moved")); }},
        {"delete", [&] { ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", id}})); }},
        {"another connection", [&] {
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open((app->folders().app_data() / "brimel.db").c_str(), &other), SQLITE_OK);
             store::Connection owned(other);
             ASSERT_TRUE(store::execute(other, "UPDATE vault_items SET title = 'theirs'"));
         }},
    };
    for (const auto& [what, write] : writes) {
        write();
        const std::string after = revision();
        EXPECT_NE(after, before) << what;
        before = after;
    }
}

TEST_F(Snippets, ListsLeaveOutRowsThatDoNotRead) {
    create("good", "General");
    create("bad time", "General");
    create("bad text", "Blob");
    ASSERT_TRUE(store::execute(db(), "UPDATE vault_items SET updated_at = 1.5 WHERE title = 'bad time'"));
    ASSERT_TRUE(store::execute(db(), "UPDATE vault_items SET content = X'FF00' WHERE title = 'bad text'"));
    ASSERT_TRUE(store::execute(db(), "INSERT INTO vault_items (title, content, folder, created_at, updated_at) "
                                     "VALUES ('bad utf8', 'x', CAST(X'C328' AS TEXT), 1, 1)"));
    EXPECT_THAT(titles(), ElementsAre("good"));
    EXPECT_THAT(folders(), ElementsAre("Blob", "General"));
}

TEST_F(Snippets, FoldersAlwaysHoldGeneral) {
    EXPECT_THAT(folders(), ElementsAre("General"));

    const auto archive = create("a", "Archive");
    create("w", "work");
    EXPECT_THAT(folders(), ElementsAre("General", "Archive", "work"));

    const auto general = create("g", "General");
    EXPECT_THAT(folders(), ElementsAre("Archive", "General", "work"));

    const auto empty = create("e", "");
    EXPECT_THAT(folders(), ElementsAre("", "Archive", "General", "work"));
    ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", general["id"]}}));
    EXPECT_THAT(folders(), ElementsAre("General", "", "Archive", "work"));

    // A folder goes with its last item, by a delete or a move.
    ASSERT_TRUE(call(*app, "delete_vault_item", {{"id", empty["id"]}}));
    ASSERT_TRUE(update(archive["id"], "a", "work"));
    EXPECT_THAT(folders(), ElementsAre("General", "work"));
}

TEST_F(Snippets, PoisonedLockIsAnsweredAsAnError) {
    app->db().mark_poisoned();
    for (const auto& [name, args] : std::vector<std::pair<std::string, SortedJson>>{
             {"get_vault_items", SortedJson::object()},
             {"get_vault_revision", SortedJson::object()},
             {"get_vault_folders", SortedJson::object()},
             {"create_vault_item", item_args("t", "General", "s")},
             {"update_vault_item", {{"id", 1}, {"title", "t"}, {"content", "c"}, {"folder", "f"}, {"itemType", "x"}}},
             {"delete_vault_item", {{"id", 1}}},
             {"get_vault_item_by_shortcut", {{"shortcut", "s"}}},
         })
        EXPECT_EQ(error_of(call(*app, name, args)), "DB lock poisoned") << name;
}

TEST_F(Snippets, PastedNoticeCarriesTheTitleUnchanged) {
    const std::vector<std::string> titles = {"Signature", "", "  \"<b>bold</b>\" & 'x'\nline two  "};
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& title : titles) {
        auto r = call(*app, "notify_snippet_pasted", {{"title", title}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "null");
        expected.emplace_back("Brimel", "Snippet colle : " + title);
        EXPECT_EQ(app->notices(), expected);  // one notice per call
    }
    EXPECT_EQ(count_rows(), 0);
}

TEST_F(Snippets, APastedNoticeTheServiceRefusesAnswersTheServiceErrorAlone) {
    const std::string refusal = "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable";
    app->refuse_notices(refusal);
    EXPECT_EQ(error_of(call(*app, "notify_snippet_pasted", {{"title", "Signature"}})), refusal);
    EXPECT_THAT(app->notices(), IsEmpty());

    // Nothing of the refusal stays behind: the next notice goes through.
    app->refuse_notices(std::nullopt);
    auto r = call(*app, "notify_snippet_pasted", {{"title", "Signature"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    EXPECT_THAT(app->notices(), ElementsAre(std::pair<std::string, std::string>("Brimel", "Snippet colle : Signature")));
}

}  // namespace
}  // namespace brimel::commands
