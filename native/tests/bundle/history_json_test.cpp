/*
 * Checks how clip history is written to JSON text and read back, first by calling the bundle
 * functions on a raw SQLite handle, then by command name through the dispatcher. A database test
 * makes its own FakeApp, fills the clips table by SQL or by an import, runs the call, and compares
 * the returned text, count or error, often together with the rows left in the table. Where a
 * result depends on the current time, a ScopedFixedClock has to be alive during the call. Failed
 * imports are judged by what they leave behind as well as by their message.
 */
#include "bundle/history_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "store/connection.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace brimel::bundle {
namespace {

using test::call;
using test::error_of;
using test::FakeApp;

// The 123 milliseconds make the exported stamp carry a fraction; a whole second is written without
// one.
constexpr int64_t kExportTime = 1797330030123;  // 2026-12-15T10:20:30.123Z
// The created_at expected for imported items that bring no usable time. It is later than small
// values such as 1 or 2, so defaulted rows come after those in stored_clips.
constexpr int64_t kImportTime = 1800000000000;
// Expected whenever the text parses as JSON but has no array under "clips", whatever else it is:
// an array, a string, or an object with other keys.
constexpr const char* kFormatText = "Format invalide: champ 'clips' manquant";

// Inserts by plain SQL, so the rows do not depend on the import being right. A failed ASSERT_TRUE
// returns from this helper only: the test is marked as failed, but its caller runs on.
void add_clip(sqlite3* db, const std::string& id, const std::string& content, const std::string& type,
              const std::string& tags, int starred, int secret, int64_t created_at,
              std::optional<std::string> summary) {
    // A missing summary is bound as SQL NULL rather than as an empty text, which is why the export
    // is expected to show null for it.
    ASSERT_TRUE(store::execute(
        db,
        "INSERT INTO clips (id, content, content_type, tags, is_starred, is_secret, created_at, summary) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {id, content, type, tags, int64_t{starred}, int64_t{secret}, created_at,
         summary ? store::SqlValue(*summary) : store::SqlValue(nullptr)}));
}

// Two text clips (one with a summary and tags, one starred), an image clip and a secret clip.
void add_fixture(sqlite3* db) {
    // The times rise from 1000 to 4000 in insertion order, so a newest-first export has to reverse
    // it. The secret clip is the newest and would come first if it were not filtered out.
    add_clip(db, "img-1", "data:image/png;base64,iVBORw0KGgo=", "image", "[]", 0, 0, 1000, std::nullopt);
    add_clip(db, "a-1", "Bonjour à tous", "text", R"(["work","été"])", 0, 0, 2000, "A greeting");
    add_clip(db, "b-1", "  starred\nline", "code", "[]", 1, 0, 3000, std::nullopt);
    add_clip(db, "s-1", "hunter2", "password", "[]", 0, 1, 4000, std::nullopt);
}

// Compared byte for byte, so the two-space indent and the alphabetical key order are part of the
// contract. In this raw string \n is a backslash and an n, that is, the JSON escape. The tags are
// a JSON text holding an array, hence the escaped quotes, and not a nested array.
constexpr const char* kFixtureExport = R"({
  "clips": [
    {
      "content": "  starred\nline",
      "created_at": 3000,
      "id": "b-1",
      "pinned": true,
      "secret": false,
      "summary": null,
      "tags": "[]",
      "type": "code"
    },
    {
      "content": "Bonjour à tous",
      "created_at": 2000,
      "id": "a-1",
      "pinned": false,
      "secret": false,
      "summary": "A greeting",
      "tags": "[\"work\",\"été\"]",
      "type": "text"
    },
    {
      "content": "data:image/png;base64,iVBORw0KGgo=",
      "created_at": 1000,
      "id": "img-1",
      "pinned": false,
      "secret": false,
      "summary": null,
      "tags": "[]",
      "type": "image"
    }
  ],
  "count": 3,
  "exported_at": "2026-12-15T10:20:30.123+00:00",
  "version": "2"
})";

// The fixture added to `db` and exported at kExportTime.
std::string exported_fixture(sqlite3* db) {
    add_fixture(db);
    // The fixed time ends with this function. A test that exports or imports again afterwards
    // needs a clock of its own.
    ScopedFixedClock clock(kExportTime);
    auto text = bundle::export_history_json(db);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function returning a string. A failed export goes on as an empty text.
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

TEST(HistoryJsonExport, WritesTheNonSecretClipsNewestFirstByteForByte) {
    auto app = FakeApp::create();
    const auto text = exported_fixture(app->raw_db());
    EXPECT_EQ(text, kFixtureExport);
    // Already implied by the equality above, but it still tells a leaked secret apart from a mere
    // change of format when that comparison fails.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST(HistoryJsonExport, EmptyHistoryWithTheExportTimeInUtc) {
    // The fraction is left out when the milliseconds are zero and is otherwise padded to three
    // digits, so 7 ms becomes .007. Times before 1970 round down to the earlier second: -1 is
    // 23:59:59 plus 999 ms, not a negative fraction.
    const std::vector<std::tuple<int64_t, std::string>> cases = {
        {kExportTime, "2026-12-15T10:20:30.123+00:00"},
        {1797330030000, "2026-12-15T10:20:30+00:00"},
        {1797330030007, "2026-12-15T10:20:30.007+00:00"},
        {0, "1970-01-01T00:00:00+00:00"},
        {-1, "1969-12-31T23:59:59.999+00:00"},
    };
    auto app = FakeApp::create();
    for (const auto& [now, stamp] : cases) {
        ScopedFixedClock clock(now);
        auto text = bundle::export_history_json(app->raw_db());
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, "{\n  \"clips\": [],\n  \"count\": 0,\n  \"exported_at\": \"" + stamp +
                             "\",\n  \"version\": \"2\"\n}")
            << now;
    }
}

TEST(HistoryJsonExport, KeepsTheTenThousandNewest) {
    auto app = FakeApp::create();
    // The recursive query yields i from 1 to 10005 and uses it as created_at. The five oldest, 1
    // to 5, must drop out, which leaves 10005 down to 6.
    ASSERT_TRUE(store::exec_batch(app->raw_db(),
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10005) "
                                  "INSERT INTO clips (id, content, content_type, created_at) "
                                  "SELECT 'c' || i, 'clip ' || i, 'text', i FROM n"));
    auto text = bundle::export_history_json(app->raw_db());
    ASSERT_TRUE(text) << text.error();
    const auto doc = SortedJson::parse(*text);
    ASSERT_EQ(doc["count"], 10000);
    // Checked apart from "count", which is a field of its own and could disagree with the array.
    // Stopping here also keeps front() and back() off an empty array.
    ASSERT_EQ(doc["clips"].size(), 10000u);
    EXPECT_EQ(doc["clips"].front()["created_at"], 10005);
    EXPECT_EQ(doc["clips"].back()["created_at"], 6);
}

// What the clips table holds, in a stable order.
struct StoredClip {
    // Neither id nor summary is held, so comparing two of these says nothing about them; ids are
    // read by stored_ids and summaries are looked at in the exported JSON.
    std::string content;
    std::string type;
    std::string tags;
    bool starred;
    bool secret;
    int64_t created_at;
    std::string source_app;
    bool operator==(const StoredClip&) const = default;
};

// Lets a failed comparison print the differing rows in readable form.
std::ostream& operator<<(std::ostream& out, const StoredClip& c) {
    return out << "{" << c.content << ", " << c.type << ", " << c.tags << ", starred " << c.starred << ", secret "
               << c.secret << ", " << c.created_at << ", " << c.source_app << "}";
}

std::vector<StoredClip> stored_clips(sqlite3* db) {
    // Rows with the same created_at are ordered by content, so an expected list has to follow that
    // order too. COALESCE makes a NULL source_app an empty text, since the field cannot hold NULL.
    auto rows = store::query_list<StoredClip>(
        db,
        "SELECT content, content_type, tags, is_starred, is_secret, created_at, COALESCE(source_app, '') FROM clips "
        "ORDER BY created_at, content",
        {}, [](const store::Statement& row) -> Result<StoredClip> {
            return StoredClip{TRY(row.text(0)),    TRY(row.text(1)),  TRY(row.text(2)), TRY(row.boolean(3)),
                              TRY(row.boolean(4)), TRY(row.int64(5)), TRY(row.text(6))};
        });
    // A failed query is recorded here and then looks like an empty table. A test that expects no
    // rows therefore relies on this line to tell the two apart.
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<StoredClip>{});
}

// Builds the row an imported item should become. The default arguments are the import's own
// defaults, so a case names only what its JSON sets; secret is fixed to false and the source to
// "import", as no item can change them.
StoredClip imported(std::string content, int64_t created_at = kImportTime, bool starred = false,
                    std::string tags = "[]", std::string type = "text") {
    return {std::move(content), std::move(type), std::move(tags), starred, false, created_at, "import"};
}

struct ImportCase {
    // The count is compared only when the import succeeds, but stored is compared after a refusal
    // too, where an empty list means that nothing was written.
    const char* name;
    std::string json;
    std::string error_prefix;  // empty: the import succeeds
    uint64_t count;
    std::vector<StoredClip> stored;
};

TEST(HistoryJsonImport, AppliesTheDefaultsAndRefusesWhatIsNoHistory) {
    const std::vector<ImportCase> cases = {
        {"not JSON", R"({"clips": [)", "JSON invalide: parse error at line 1, column ", 0, {}},
        {"invalid UTF-8", "{\"clips\": [{\"content\": \"a\xff\"}]}", "JSON invalide: ", 0, {}},
        // Once an uncaught exception that ended the program.
        {"a number too large for a double", R"({"clips": [{"content": "x", "created_at": 1e999}]})", "JSON invalide: ", 0,
         {}},
        {"a bare array", R"([{"content": "x"}])", kFormatText, 0, {}},
        {"a text", R"("clips")", kFormatText, 0, {}},
        {"no clips", R"({"items": [{"content": "x"}]})", kFormatText, 0, {}},
        {"clips not an array", R"({"clips": {"content": "x"}})", kFormatText, 0, {}},
        {"empty clips", R"({"clips": []})", "", 0, {}},
        {"blank content passed over",
         R"({"clips": [{"content": " \n\t\r\u00a0\u2003"}, {"content": ""}, {"content": 5}, {}, {"content": "kept"}]})",
         "", 1, {imported("kept")}},
        {"elements not objects passed over", R"({"clips": [1, "x", null, [], true, {"content": "ok"}]})", "", 1,
         {imported("ok")}},
        {"content kept untrimmed", R"({"clips": [{"content": "  padded \n"}]})", "", 1, {imported("  padded \n")}},
        {"only the boolean true pins",
         R"({"clips": [{"content": "p1", "pinned": 1, "created_at": 1}, {"content": "p2", "pinned": "true", "created_at": 2},
                       {"content": "p3", "pinned": true, "created_at": 3}, {"content": "p4", "pinned": false, "created_at": 4}]})",
         "", 4, {imported("p1", 1), imported("p2", 2), imported("p3", 3, true), imported("p4", 4)}},
        {"created_at only as an int64",
         R"({"clips": [{"content": "float", "created_at": 1.7e12}, {"content": "text", "created_at": "1700000000000"},
                       {"content": "negative", "created_at": -5}, {"content": "max", "created_at": 9223372036854775807},
                       {"content": "beyond", "created_at": 9223372036854775808}, {"content": "null", "created_at": null}]})",
         "", 6,
         {imported("negative", -5), imported("beyond"), imported("float"), imported("null"), imported("text"),
          imported("max", INT64_MAX)}},
        {"tags only as a text",
         R"({"clips": [{"content": "t1", "tags": ["a", "b"], "created_at": 1}, {"content": "t2", "tags": "[\"x\"]", "created_at": 2}]})",
         "", 2, {imported("t1", 1), imported("t2", 2, false, R"(["x"])")}},
        {"type only as a text",
         R"({"clips": [{"content": "y1", "type": "image", "created_at": 1}, {"content": "y2", "type": 3, "created_at": 2}]})",
         "", 2, {imported("y1", 1, false, "[]", "image"), imported("y2", 2)}},
        {"secret ignored", R"({"clips": [{"content": "s", "secret": true}]})", "", 1, {imported("s")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so the stored rows can only come from that case's JSON.
        auto app = FakeApp::create();
        ScopedFixedClock clock(kImportTime);
        auto result = bundle::import_history_json(app->raw_db(), c.json);
        if (c.error_prefix.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, c.count);
        } else {
            ASSERT_FALSE(result) << *result;
            // Only the beginning is compared, because what follows the prefix is the parser's own
            // wording and position.
            EXPECT_EQ(result.error().substr(0, c.error_prefix.size()), c.error_prefix) << result.error();
            // The reader's line and column stay; its library's tag goes.
            EXPECT_EQ(result.error().find("[json.exception"), std::string::npos) << result.error();
        }
        EXPECT_EQ(stored_clips(app->raw_db()), c.stored);
    }
}

TEST(HistoryJsonImport, ReadersDescriptionNamesThePlace) {
    // On the second line two spaces, the quoted key, the colon, a space and the bracket fill
    // columns 1 to 12, so the stray comma is at column 13.
    auto result = bundle::parse_history_json("{\n  \"clips\": [,]\n}");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("line 2, column 13"), std::string::npos) << result.error();
}

std::vector<std::string> stored_ids(sqlite3* db) {
    auto ids = store::query_list<std::string>(db, "SELECT id FROM clips ORDER BY created_at, id", {},
                                              [](const store::Statement& row) { return row.text(0); });
    EXPECT_TRUE(ids) << ids.error();
    return ids.value_or(std::vector<std::string>{});
}

TEST(HistoryJsonImport, TextIdsAreKeptAndOthersAreNew) {
    auto app = FakeApp::create();
    // The empty id is still a text and is kept as given, while the number 7 and the missing id are
    // each replaced by a generated one. The distinct times fix the order of the rows in
    // stored_ids.
    const std::string json =
        R"({"clips": [{"id": "given", "content": "a", "created_at": 1}, {"id": "", "content": "b", "created_at": 2},
                      {"id": 7, "content": "c", "created_at": 3}, {"content": "d", "created_at": 4}]})";
    ASSERT_EQ(bundle::import_history_json(app->raw_db(), json), 4u);
    // The second time only the items without a text id are added again, each with an id of its own.
    ASSERT_EQ(bundle::import_history_json(app->raw_db(), json), 2u);
    const auto ids = stored_ids(app->raw_db());
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[0], "given");
    EXPECT_EQ(ids[1], "");
    // After two imports "c" holds places 2 and 3 and "d" places 4 and 5, since the copies of an
    // item share its created_at. Comparing neighbours thus compares the two ids made for the same
    // item.
    for (size_t i = 2; i < ids.size(); ++i) EXPECT_TRUE(is_uuid_v4(ids[i])) << ids[i];
    EXPECT_NE(ids[2], ids[3]);
    EXPECT_NE(ids[4], ids[5]);
}

TEST(HistoryJsonImport, AnExistingIdIsLeftAsItIs) {
    auto app = FakeApp::create();
    const auto exported = exported_fixture(app->raw_db());
    const auto before = stored_clips(app->raw_db());
    // All three exported ids are already in the table, so none is added and the count is 0, not an
    // error.
    EXPECT_EQ(bundle::import_history_json(app->raw_db(), exported), 0u);
    // Here the content and the pin differ from the stored clip. An import that updated on conflict
    // would change the row, and the comparison below would show it.
    EXPECT_EQ(bundle::import_history_json(app->raw_db(),
                                          R"({"clips": [{"id": "a-1", "content": "changed", "pinned": true}]})"),
              0u);
    // Without this, two failed reads would both give an empty list and compare as equal.
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(stored_clips(app->raw_db()), before);
}

TEST(HistoryJsonImport, RoundTripKeepsEveryExportedField) {
    auto source = FakeApp::create();
    const auto exported = exported_fixture(source->raw_db());

    auto target = FakeApp::create();
    // Three of the four fixture clips: the secret one was never in the exported text.
    ASSERT_EQ(bundle::import_history_json(target->raw_db(), exported), 3u);
    // The same time as in the first export, or the two documents would differ in exported_at.
    ScopedFixedClock clock(kExportTime);
    auto again = bundle::export_history_json(target->raw_db());
    ASSERT_TRUE(again) << again.error();

    // The summary is the assistant's, made again on this machine: the import does not carry it.
    auto first = SortedJson::parse(exported);
    auto second = SortedJson::parse(*again);
    for (const auto& item : second["clips"]) EXPECT_TRUE(item.at("summary").is_null());
    // Goes through pointers so that the documents themselves are changed, not copies in the list.
    // With the summary gone from both, the remaining fields must match exactly.
    for (auto* doc : {&first, &second})
        for (auto& item : (*doc)["clips"]) item.erase("summary");
    EXPECT_EQ(second, first);
}

TEST(HistoryJsonCommands, AnswerThroughTheDispatcher) {
    auto app = FakeApp::create();
    add_fixture(app->raw_db());
    ScopedFixedClock clock(kExportTime);
    auto exported = call(*app, "export_history_json");
    ASSERT_TRUE(exported) << exported.error();
    // The right side is a JSON string holding the whole export, not the parsed export: the command
    // answers with the text as one quoted string.
    EXPECT_EQ(SortedJson::parse(*exported), SortedJson(kFixtureExport));

    const std::string json = R"({"clips": [{"content": "new one"}, {"id": "a-1", "content": "old"}, {"content": " "}]})";
    // One clip is added out of three items: the id a-1 exists already, and the content of the last
    // is blank.
    EXPECT_EQ(call(*app, "import_history_json", {{"jsonStr", json}}), "1");
    EXPECT_EQ(error_of(call(*app, "import_history_json", {{"jsonStr", "[]"}})), kFormatText);
    // The four fixture clips and the new one. The refused import in between added nothing.
    EXPECT_EQ(stored_clips(app->raw_db()).size(), 5u);
}

TEST(HistoryJsonCommands, PoisonedDatabaseLock) {
    auto app = FakeApp::create();
    // From here on, taking the database lock fails, so a command's answer shows whether it got as
    // far as asking for it.
    app->db().mark_poisoned();
    EXPECT_EQ(error_of(call(*app, "export_history_json")), store::kDbLockPoisonedText);
    EXPECT_EQ(error_of(call(*app, "import_history_json", {{"jsonStr", R"({"clips": [{"content": "x"}]})"}})),
              store::kDbLockPoisonedText);
    // A file that cannot be read is refused before the lock is asked for.
    EXPECT_EQ(error_of(call(*app, "import_history_json", {{"jsonStr", "{}"}})), kFormatText);
}

// What a full disk or a read-only file does to the import: SQLite's own fault, each set up with a
// pragma on the connection.
TEST(HistoryJsonCommands, AWriteThatCannotBeMadeIsReportedAndAddsNothing) {
    struct Case {
        const char* what;
        const char* pragma;  // "{pages}": the file's page count now
        const char* error;
    };
    const Case cases[] = {
        {"a read-only file", "PRAGMA query_only = 1", "attempt to write a readonly database"},
        {"a full disk", "PRAGMA max_page_count = {pages}", "database or disk is full"},
    };
    // Two hundred clips of about 2000 bytes come to some 400 kB, so the file has to grow and the
    // cap on its page count is hit part of the way through.
    std::string json = R"({"clips": [)";
    for (int i = 0; i < 200; ++i) {
        if (i) json += ',';
        json += R"({"content": "clip )" + std::to_string(i) + " " + std::string(2000, 'x') + R"("})";
    }
    json += "]}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        // Read after the app has set up its database, so the cap set from it allows no further
        // page.
        const int64_t pages = store::query_single_value<int64_t>(app->raw_db(), "PRAGMA page_count").value_or(0);
        std::string pragma = c.pragma;
        if (const auto at = pragma.find("{pages}"); at != std::string::npos)
            pragma.replace(at, 7, std::to_string(pages));
        ASSERT_TRUE(store::exec_batch(app->raw_db(), pragma.c_str()));

        EXPECT_EQ(error_of(call(*app, "import_history_json", {{"jsonStr", json}})), c.error);
        ASSERT_TRUE(store::exec_batch(app->raw_db(), "PRAGMA query_only = 0; PRAGMA max_page_count = 1073741823;"));
        // Clips written before the failure must be gone as well: the import is kept as a whole or
        // not at all.
        EXPECT_EQ(stored_clips(app->raw_db()).size(), 0u);
        // The connection goes on working once the disk does.
        EXPECT_EQ(call(*app, "import_history_json", {{"jsonStr", json}}), "200");
    }
}

TEST(HistoryJsonBadInput, AHundredThousandClips) {
    auto app = FakeApp::create();
    std::string json = R"({"clips": [)";
    for (int i = 0; i < 100'000; ++i) {
        if (i) json += ',';
        json += R"({"content": "clip )" + std::to_string(i) + R"(", "created_at": )" + std::to_string(i) + "}";
    }
    json += "]}";
    // The import has no cap at ten thousand as the export does: all the items are stored.
    EXPECT_EQ(bundle::import_history_json(app->raw_db(), json), 100'000u);
}

TEST(HistoryJsonBadInput, DeepNestingNeitherCrashesNorStops) {
    constexpr int kDepth = 100'000;
    // A parser or a destructor that calls itself once per level would need 100,000 stack frames
    // for these.
    const std::string open(kDepth, '['), close(kDepth, ']');
    // Each of the first three still yields one clip: an array among the clips is no object, nested
    // tags are no text and take the default, and an unrelated key is ignored. The last is never
    // closed, so nullopt stands for a refusal.
    const std::vector<std::tuple<const char*, std::string, std::optional<uint64_t>>> cases = {
        {"a nested element", R"({"clips": [)" + open + close + R"(, {"content": "after"}]})", 1},
        {"a nested field", R"({"clips": [{"content": "deep", "tags": )" + open + close + "}]}", 1},
        {"a nested key beside clips", R"({"other": )" + open + close + R"(, "clips": [{"content": "x"}]})", 1},
        {"left open", R"({"clips": [)" + open, std::nullopt},
    };
    for (const auto& [name, json, count] : cases) {
        SCOPED_TRACE(name);
        auto app = FakeApp::create();
        auto result = bundle::import_history_json(app->raw_db(), json);
        if (count) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, *count);
        } else {
            ASSERT_FALSE(result);
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix.
            EXPECT_EQ(result.error().rfind("JSON invalide: ", 0), 0u) << result.error();
        }
    }
}

}  // namespace
}  // namespace brimel::bundle
