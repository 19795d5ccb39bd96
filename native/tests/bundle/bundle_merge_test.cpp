/*
 * Each merge case starts from a newly created FakeApp database, puts local rows in place with
 * plain SQL, merges a JSON payload under one strategy, and compares counters and stored rows with
 * literal expectations. Payload text goes through payload_of into merge_bundle, and the result
 * comes back as a fixed-order Counts array, so one comparison also catches a counter that should
 * have stayed at zero. Rows are read back as text joined by bars, which lets expectations be
 * written as strings. Tests whose expectations include defaulted times hold a fixed clock during
 * the merge, and those that check log output capture standard error around it.
 */
#include "bundle/bundle_merge.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"
#include "support/delivery_rows.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace brimel::bundle {
namespace {

using bundle::MergeStrategy;
using test::FakeApp;

// The instant the fixed clock reports. It is far from the small times written in the payloads,
// such as 5 or 2000, so a stored row shows at once whether its time came from the bundle or from
// the clock. The text form below is spliced into expected rows.
constexpr int64_t kNow = 1800000000000;
const std::string kNowText = std::to_string(kNow);

// For tests whose outcome must be the same under all three strategies. Tests about changing an
// existing row loop over Replace and Newer alone, because Skip leaves such a row as it is.
constexpr std::array kStrategies = {MergeStrategy::Skip, MergeStrategy::Replace, MergeStrategy::Newer};

// Labels a failing case in SCOPED_TRACE. The switch has no default, so a compiler that warns about
// unhandled enumerators can point here when a strategy is added; the final return serves values
// outside the enumeration.
const char* name_of(MergeStrategy strategy) {
    switch (strategy) {
        case MergeStrategy::Skip: return "skip";
        case MergeStrategy::Replace: return "replace";
        case MergeStrategy::Newer: return "newer";
    }
    return "?";
}

// A payload from a JSON object holding any of the five lists; an absent list is empty.
bundle::BundlePayload payload_of(std::string_view json) {
    const auto document = SortedJson::parse(json);
    bundle::BundlePayload payload;
    // Copies the elements without looking at their type, so texts, nulls, numbers and nested
    // arrays reach merge_bundle as list elements. Several cases depend on this to show how the
    // merge treats an element that is not an object. The contains check keeps at() from being
    // asked for an absent key.
    const auto take = [&](const char* key, std::vector<SortedJson>& list) {
        if (document.contains(key))
            for (const auto& element : document.at(key)) list.push_back(element);
    };
    take("clips", payload.clips);
    take("projects", payload.projects);
    take("vault_items", payload.vault_items);
    take("rules", payload.rules);
    take("webhooks", payload.webhooks);
    return payload;
}

// clips imported, skipped, updated; projects; snippets imported, skipped, updated; rules; webhooks.
using Counts = std::array<uint64_t, 9>;

// TRY hands a failed merge straight back to the caller as the error, so counts exist only for a
// merge that ran to its end. The order of the initialisers below is the meaning of the nine
// positions in every expected Counts; moving one silently changes what the tests compare.
Result<Counts> merge(sqlite3* db, std::string_view json, MergeStrategy strategy) {
    const auto c = TRY(bundle::merge_bundle(db, payload_of(json), strategy));
    return Counts{c.clips_imported,       c.clips_skipped,       c.clips_updated,       c.projects_imported,
                  c.vault_items_imported, c.vault_items_skipped, c.vault_items_updated, c.rules_imported,
                  c.webhooks_imported};
}

// Every row of the query, its values joined by "|", NULL for a null.
std::vector<std::string> rows(sqlite3* db, const std::string& sql) {
    auto statement = store::Statement::prepare(db, sql);
    // A non-fatal check, because the fatal ASSERT macros need a function returning void. A
    // statement that fails to prepare is reported with its SQL, the loop is not entered, and the
    // caller gets an empty list.
    EXPECT_TRUE(statement) << sql << ": " << statement.error();
    std::vector<std::string> out;
    while (statement && statement->step().value_or(false)) {
        std::string line;
        for (int column = 0; column < statement->column_count(); ++column) {
            if (column) line += '|';
            // SQLite converts the value to text here, so an integer 2000 compares as "2000", and
            // it returns a null pointer for SQL NULL. An empty text adds nothing between its bars,
            // which keeps it distinct from NULL: "a||NULL" is a text, an empty text and a null.
            // The pointer is valid only until the statement moves on, so the text is appended at
            // once.
            const auto* text = sqlite3_column_text(statement->raw(), column);
            line += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        out.push_back(std::move(line));
    }
    return out;
}

// All that a merge may write.
std::vector<std::string> dump(sqlite3* db) {
    std::vector<std::string> all;
    for (const char* table : {"clips", "projects", "vault_items", "rules", "webhooks"}) {
        // Selecting every column brings timestamps and generated snippet ids into the comparison,
        // so two databases match only if they were filled in the same order and at the same clock
        // time. Ordering by rowid makes the list repeatable, and the table prefix tells apart rows
        // that look alike in different tables.
        for (auto& row : rows(db, std::string("SELECT * FROM ") + table + " ORDER BY rowid"))
            all.push_back(std::string(table) + ": " + row);
    }
    return all;
}

// Returns void because ASSERT_TRUE does. A failed batch is recorded as a failure with its SQL and
// leaves this helper only; the calling test carries on.
void run_sql(sqlite3* db, const std::string& sql) { ASSERT_TRUE(store::exec_batch(db, sql.c_str())) << sql; }

// The column order fixes the layout of the expected clip rows. Ids sort by their bytes, so in the
// defaults test the clip with the empty id comes first and "wrong types" last, whatever their
// order in the payload.
constexpr const char* kClipRowSql =
    "SELECT id, content, content_type, project_id, source_app, source_url, tags, is_starred, expires_at, summary, "
    "created_at, is_secret FROM clips ORDER BY id";

TEST(MergeStrategyText, OnlyTheThreeNamesExactly) {
    // The rejected texts are near misses: other letter case and a space before or after. They pin
    // down that the parser neither trims nor folds case before it compares.
    const std::vector<std::pair<std::string, std::optional<MergeStrategy>>> cases = {
        {"skip", MergeStrategy::Skip}, {"replace", MergeStrategy::Replace}, {"newer", MergeStrategy::Newer},
        {"Skip", std::nullopt},        {"newer ", std::nullopt},            {" replace", std::nullopt},
        {"", std::nullopt},            {"NEWER", std::nullopt},
    };
    for (const auto& [text, strategy] : cases) EXPECT_EQ(bundle::parse_merge_strategy(text), strategy) << text;
}

// How the local clip's created_at stands to the incoming 2000: Older is 1000, Equal is 2000 and
// Newer is 3000. OlderSecret is also 1000 but has is_secret set. The failure trace prints the
// position in this list, so 0 means Absent and 4 means OlderSecret.
enum class Local { Absent, Older, Equal, Newer, OlderSecret };

TEST(BundleMergeClips, EachStrategyAgainstEachLocalState) {
    struct Case {
        MergeStrategy strategy;
        Local local;
        const char* outcome;
        const char* stored;  // content|content_type|created_at|is_secret
    };
    // All fifteen pairs of strategy and local state. Newer needs a strictly later incoming
    // created_at: 2000 against 1000 updates, 2000 against 2000 skips. The payload says nothing
    // about secrecy, so an imported clip gets is_secret 0, while an update must keep the local
    // flag: the OlderSecret rows end as "incoming|code|2000|1", not with 0.
    const std::vector<Case> cases = {
        {MergeStrategy::Skip, Local::Absent, "imported", "incoming|code|2000|0"},
        {MergeStrategy::Skip, Local::Older, "skipped", "local|text|1000|0"},
        {MergeStrategy::Skip, Local::Equal, "skipped", "local|text|2000|0"},
        {MergeStrategy::Skip, Local::Newer, "skipped", "local|text|3000|0"},
        {MergeStrategy::Skip, Local::OlderSecret, "skipped", "local|text|1000|1"},
        {MergeStrategy::Replace, Local::Absent, "imported", "incoming|code|2000|0"},
        {MergeStrategy::Replace, Local::Older, "updated", "incoming|code|2000|0"},
        {MergeStrategy::Replace, Local::Equal, "updated", "incoming|code|2000|0"},
        {MergeStrategy::Replace, Local::Newer, "updated", "incoming|code|2000|0"},
        {MergeStrategy::Replace, Local::OlderSecret, "updated", "incoming|code|2000|1"},
        {MergeStrategy::Newer, Local::Absent, "imported", "incoming|code|2000|0"},
        {MergeStrategy::Newer, Local::Older, "updated", "incoming|code|2000|0"},
        {MergeStrategy::Newer, Local::Equal, "skipped", "local|text|2000|0"},
        {MergeStrategy::Newer, Local::Newer, "skipped", "local|text|3000|0"},
        {MergeStrategy::Newer, Local::OlderSecret, "updated", "incoming|code|2000|1"},
    };
    // Compares the whole array and not just one position, so a clip counted twice, or counted both
    // as skipped and as updated, comes out as "unexpected counts" and fails.
    const auto outcome_of = [](const Counts& counts) -> std::string {
        if (counts == Counts{1, 0, 0, 0, 0, 0, 0, 0, 0}) return "imported";
        if (counts == Counts{0, 1, 0, 0, 0, 0, 0, 0, 0}) return "skipped";
        if (counts == Counts{0, 0, 1, 0, 0, 0, 0, 0, 0}) return "updated";
        return "unexpected counts";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.strategy)) + " / local state " + std::to_string(static_cast<int>(c.local)));
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        if (c.local != Local::Absent) {
            // OlderSecret falls through to 1000 with Older, so those two states differ in the
            // secret flag alone.
            const int64_t created_at = c.local == Local::Equal ? 2000 : c.local == Local::Newer ? 3000 : 1000;
            ASSERT_TRUE(store::execute(db,
                                       "INSERT INTO clips (id, content, content_type, created_at, is_secret) "
                                       "VALUES ('c1', 'local', 'text', ?1, ?2)",
                                       {created_at, int64_t{c.local == Local::OlderSecret ? 1 : 0}}));
        }
        const auto counts =
            merge(db, R"({"clips": [{"id": "c1", "content": "incoming", "content_type": "code", "created_at": 2000}]})",
                  c.strategy);
        ASSERT_TRUE(counts) << counts.error();
        EXPECT_EQ(outcome_of(*counts), c.outcome);
        EXPECT_EQ(rows(db, "SELECT content, content_type, created_at, is_secret FROM clips"),
                  std::vector<std::string>{c.stored});
        // The search index follows the row, with one entry for it.
        const std::string content = std::string(c.stored).substr(0, std::string(c.stored).find('|'));
        // The expected text is the part of the stored row before its first bar, "incoming" from
        // "incoming|code|2000|0". An index entry left behind by an update would show up as a
        // second row, and a missed index write as an empty list.
        EXPECT_EQ(rows(db, "SELECT content FROM clips_fts WHERE clip_id = 'c1'"), std::vector<std::string>{content});
    }
}

// A value of the wrong JSON type counts as absent; it is not an error and is not converted. In the
// clip called "wrong types", content_type 5 gives "text", is_starred 1 gives 0 because it is not a
// boolean, and created_at 2.0 gives the clock's time because it is not an integer.
TEST(BundleMerge, FieldsTakeTheirDefaultsUnlessTheTypeFits) {
    // One payload for one kind of row. The query lists its columns explicitly, so the expected
    // rows can be read against it, and error_output must match standard error exactly: an empty
    // one means that elements are dropped or skipped without a word.
    struct Case {
        const char* kind;
        std::string payload;
        std::string query;
        std::vector<std::string> stored;
        Counts counts;
        std::string error_output;
    };
    // A line is written for each skipped clip in this payload, and its ending gives the reason: no
    // usable id, no usable content, or SQLite's own message when the insert itself fails.
    const std::string skip_line = "[bundle] skip clip: ";
    // What follows id and content in a clip that brought nothing else. The time is the fixed
    // clock's, and source_app becomes "import" rather than NULL.
    const std::string bare_clip = "|text|NULL|import|NULL|[]|0|NULL|NULL|" + kNowText + "|0";
    // Ends with a bar so that each expected row adds the value of is_active itself. The payload
    // tries 0, false, negative numbers and integers around and beyond the 32-bit and 64-bit
    // limits, and every one of them must end as 0.
    const std::string bare_rule = "|Rule|.*|project||";
    // A webhook without usable fields has an empty url, no project, an empty list of content types
    // and is off. A content_types given as a JSON array also falls back to "[]", because the
    // column takes the list as a text.
    const std::string bare_webhook = "|Webhook||NULL|[]|0|" + kNowText;
    // Stops before the two times because they vary. A missing updated_at takes the value of
    // created_at, so the snippet dated 3 is stored as 3 and 3; with neither given, both are the
    // clock's time. The id 99 in the payload is ignored, and the stored ids run from 1.
    const std::string bare_snippet = "|Snippet||General|NULL|text|";
    // Of the fourteen clip elements six are stored and eight skipped: four without a text id,
    // three without content, counting one made only of Unicode white space, and one whose project
    // does not exist. An empty id is a valid clip id but drops a project, rule or webhook. Dropped
    // elements of those three kinds appear in no counter. The value 9223372036854775808 is one
    // past the largest int64_t, so that expires_at becomes NULL.
    const std::vector<Case> cases = {
        {"clips",
         R"({"clips": [
            {"id": "all", "content": " kept as is ", "content_type": "code", "project_id": "inbox",
             "source_app": "Editor", "source_url": "https://example.com/a", "tags": "[\"t\"]", "is_starred": true,
             "expires_at": -5, "summary": "short", "created_at": 7},
            {"id": "bare", "content": "x"},
            {"id": "", "content": "empty id"},
            {"id": "wrong types", "content": "y", "content_type": 5, "project_id": 7, "source_app": null,
             "source_url": [], "tags": ["a"], "is_starred": 1, "expires_at": 1.5, "summary": false, "created_at": 2.0},
            {"id": "int64 edges", "content": "z", "created_at": 9223372036854775807, "expires_at": 9223372036854775808},
            {"content": "no id"}, {"id": 5, "content": "number id"}, "a text", null,
            {"id": "blank", "content": " \t\n\u00a0\u2003\u3000"}, {"id": "no content"}, {"id": "number", "content": 5},
            {"id": "no such project", "content": "fk", "project_id": "nowhere"},
            {"id": "after", "content": "after the failures", "is_starred": false, "created_at": "12"}]})",
         kClipRowSql,
         {"|empty id" + bare_clip, "after|after the failures" + bare_clip,
          "all| kept as is |code|inbox|Editor|https://example.com/a|[\"t\"]|1|-5|short|7|0", "bare|x" + bare_clip,
          "int64 edges|z|text|NULL|import|NULL|[]|0|NULL|NULL|9223372036854775807|0", "wrong types|y" + bare_clip},
         {6, 8, 0, 0, 0, 0, 0, 0, 0},
         skip_line + "clip sans id\n" + skip_line + "clip sans id\n" + skip_line + "clip sans id\n" + skip_line +
             "clip sans id\n" + skip_line + "clip sans content\n" + skip_line + "clip sans content\n" + skip_line +
             "clip sans content\n" + skip_line + "FOREIGN KEY constraint failed\n"},
        {"projects",
         R"({"projects": [
            {"id": "p-all", "name": "Work", "color": "#000000", "created_at": 5, "updated_at": 9},
            {"id": "p-bare"}, {"id": "p-created", "created_at": 5},
            {"id": "p-wrong", "name": 3, "color": null, "created_at": 1.5, "updated_at": "9"},
            {"id": ""}, {"id": 3}, {"name": "no id"}, "p-text", null, []]})",
         "SELECT id, name, color, created_at, updated_at FROM projects WHERE id != 'inbox' ORDER BY id",
         {"p-all|Work|#000000|5|9", "p-bare|Imported|#2955ff|0|0", "p-created|Imported|#2955ff|5|5",
          "p-wrong|Imported|#2955ff|0|0"},
         {0, 0, 0, 4, 0, 0, 0, 0, 0},
         ""},
        {"vault items",
         R"({"vault_items": [
            {"id": 99, "title": "Sig", "content": "Regards", "folder": "Mail", "shortcut": ":sig", "type": "html",
             "created_at": 3, "updated_at": 4},
            {}, "not an object", {"content": "dated", "created_at": 3},
            {"title": 1, "content": "typed", "folder": [], "shortcut": 2, "type": false, "created_at": 1.0,
             "updated_at": "4"},
            {"title": 2, "content": null, "folder": {}, "type": 0}]})",
         "SELECT id, title, content, folder, shortcut, type, created_at, updated_at FROM vault_items ORDER BY id",
         // The element that is not an object and the last one read as the bare snippet: equal to it.
         {"1|Sig|Regards|Mail|:sig|html|3|4", "2" + bare_snippet + kNowText + "|" + kNowText,
          "3|Snippet|dated|General|NULL|text|3|3", "4|Snippet|typed|General|NULL|text|" + kNowText + "|" + kNowText},
         {0, 0, 0, 0, 4, 2, 0, 0, 0},
         ""},
        {"rules",
         R"({"rules": [
            {"id": "r-all", "name": "Links", "pattern": "^https?://", "action_type": "webhook", "action_value": "w1",
             "is_active": 0},
            {"id": "r-bare"}, {"id": "r-high", "is_active": 4294967296}, {"id": "r-max32", "is_active": 4294967295},
            {"id": "r-min32", "is_active": 2147483648}, {"id": "r-neg", "is_active": -1},
            {"id": "r-max64", "is_active": 9223372036854775807}, {"id": "r-beyond", "is_active": 9223372036854775808},
            {"id": "r-wrong", "name": null, "pattern": 1, "action_type": {}, "action_value": 2, "is_active": 0.0},
            {"id": "r-bool", "is_active": false}, {"id": ""}, {"id": null}, "r-text"]})",
         "SELECT id, name, pattern, action_type, action_value, is_active FROM rules ORDER BY id",
         // Whatever switch the bundle gives, a new rule is stored off.
         {"r-all|Links|^https?://|webhook|w1|0", "r-bare" + bare_rule + "0", "r-beyond" + bare_rule + "0",
          "r-bool" + bare_rule + "0", "r-high" + bare_rule + "0", "r-max32" + bare_rule + "0",
          "r-max64" + bare_rule + "0", "r-min32" + bare_rule + "0", "r-neg" + bare_rule + "0",
          "r-wrong" + bare_rule + "0"},
         {0, 0, 0, 0, 0, 0, 0, 10, 0},
         ""},
        {"webhooks",
         R"({"webhooks": [
            {"id": "w-all", "name": "Hook", "url": "https://example.com/hook", "project_id": "elsewhere",
             "content_types": "[\"url\"]", "is_active": 0, "created_at": 5},
            {"id": "w-bare"}, {"id": "w-high", "is_active": 4294967297},
            {"id": "w-wrong", "name": 1, "url": null, "project_id": 7, "content_types": ["url"], "is_active": "0",
             "created_at": 5.5},
            {"id": ""}, {}, 7]})",
         "SELECT id, name, url, project_id, content_types, is_active, created_at FROM webhooks ORDER BY id",
         {"w-all|Hook|https://example.com/hook|elsewhere|[\"url\"]|0|5", "w-bare" + bare_webhook,
          "w-high" + bare_webhook, "w-wrong" + bare_webhook},
         {0, 0, 0, 0, 0, 0, 0, 0, 4},
         ""},
    };
    // Each strategy writes a new row with a statement of its own.
    for (const auto strategy : kStrategies) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + " / " + name_of(strategy));
            auto app = FakeApp::create();
            // Must be in place before the merge, because that is when missing times are filled in.
            // It lasts until the end of this case.
            ScopedFixedClock clock(kNow);
            testing::internal::CaptureStderr();
            const auto counts = merge(app->raw_db(), c.payload, strategy);
            // Collected before the assertion on the result. A fatal failure leaves the test at
            // once, and GoogleTest allows one standard-error capture at a time, so a capture left
            // open would break the next one.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error_output);
            ASSERT_TRUE(counts) << counts.error();
            EXPECT_EQ(*counts, c.counts);
            EXPECT_EQ(rows(app->raw_db(), c.query), c.stored);
        }
    }
}

// Replacing a row by deleting it and inserting it again could trigger foreign-key actions on the
// rows that refer to it. The clip and the webhook delivery stored beforehand are the witnesses:
// both must still hold their references after the parent row has changed.
TEST(BundleMerge, ProjectsAndWebhooksAreUpdatedInPlaceSoWhatPointsAtThemStays) {
    for (const auto strategy : {MergeStrategy::Replace, MergeStrategy::Newer}) {
        SCOPED_TRACE(name_of(strategy));
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        run_sql(db,
                "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p', 'Old', '#222222', 1, 1);"
                "INSERT INTO clips (id, content, content_type, project_id, created_at) VALUES ('c', 'x', 'text', 'p', 1)");
        test::add_webhook_row(db, "w", "https://old.example", std::string("[]"));
        // The helper returns the new delivery's id, which the last query uses to find this row
        // again.
        const auto delivery = test::add_delivery_row(db, {.webhook_id = std::string("w")});

        const auto counts = merge(db, R"({
            "projects": [{"id": "p", "name": "New", "color": "#111111", "created_at": 2, "updated_at": 3}],
            "webhooks": [{"id": "w", "name": "New hook", "url": "https://new.example", "created_at": 4}]})",
                                  strategy);
        ASSERT_TRUE(counts) << counts.error();
        // An updated project or webhook is counted in the same position as a new one; only clips
        // and snippets have counters of their own for updates.
        EXPECT_EQ(*counts, (Counts{0, 0, 0, 1, 0, 0, 0, 0, 1}));
        EXPECT_EQ(rows(db, "SELECT * FROM projects WHERE id = 'p'"), std::vector<std::string>{"p|New|#111111|2|3"});
        EXPECT_EQ(rows(db, "SELECT name, url, created_at FROM webhooks"),
                  std::vector<std::string>{"New hook|https://new.example|4"});
        EXPECT_EQ(rows(db, "SELECT project_id FROM clips"), std::vector<std::string>{"p"});
        EXPECT_EQ(rows(db, "SELECT webhook_id FROM webhook_deliveries WHERE id = '" + delivery + "'"),
                  std::vector<std::string>{"w"});
    }
}

TEST(BundleMerge, AnUpdateThatChangesWhatARowDoesSwitchesItOffAndCountsIt) {
    // The stored rows: each kind once on and once off, under ids the cases' elements reuse.
    constexpr const char* kStored = R"(
        INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p', 'P', '#111111', 1, 1);
        INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) VALUES
          ('on', 'Mine', '^https://', 'project', 'p', 1), ('off', 'Mine', '^https://', 'project', 'p', 0);
        INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at) VALUES
          ('on', 'Mine', 'https://mine.example/hook', 'p', '["url"]', 1, 1),
          ('off', 'Mine', 'https://mine.example/hook', 'p', '["url"]', 0, 1);)";
    // Exactly the stored values of the fields that decide what a rule does. Cases built on it may
    // differ in the name alone, and such a change must leave the rule on.
    const std::string same_rule = R"("pattern": "^https://", "action_type": "project", "action_value": "p")";
    // The webhook counterpart: url, project and content types decide what it does. The escaped
    // quotes make content_types a JSON text holding ["url"], equal to the stored column, and not a
    // JSON array.
    const std::string same_hook = R"("url": "https://mine.example/hook", "project_id": "p", "content_types": "[\"url\"]")";
    // The disabled count is about rows going from on to off. The row "on" with a new pattern gives
    // active_after 0 and disabled 1; the row "off" with the same change also ends at 0, but with
    // disabled 0 since nothing was switched.
    struct Case {
        const char* what;
        const char* kind;  // "rules" or "webhooks"
        std::string element;  // its fields after the id
        const char* id;
        int64_t active_after;
        uint64_t disabled;
    };
    // A field left out is compared by its default, not by its stored value. In "webhook project"
    // the element has no project_id, which means NULL against the stored 'p', so the webhook goes
    // off. In "webhook unchanged" the created_at equals the stored 1, yet under Newer the element
    // still counts as imported: the strict time comparison made for clips does not hold here.
    const std::vector<Case> cases = {
        {"rule renamed", "rules", R"("name": "Theirs", )" + same_rule, "on", 1, 0},
        {"rule unchanged", "rules", R"("name": "Mine", )" + same_rule, "on", 1, 0},
        {"rule pattern", "rules", R"("pattern": ".*", "action_type": "project", "action_value": "p")", "on", 0, 1},
        {"rule action type", "rules", R"("pattern": "^https://", "action_type": "webhook", "action_value": "p")", "on",
         0, 1},
        {"rule action value", "rules",
         R"("pattern": "^https://", "action_type": "project", "action_value": "https://theirs.example")", "on", 0, 1},
        // A bundle that leaves the pattern out brings the default one.
        {"rule pattern left out", "rules", R"("action_type": "project", "action_value": "p")", "on", 0, 1},
        {"rule off and changed", "rules", R"("pattern": ".*", "action_type": "project", "action_value": "p")", "off",
         0, 0},
        {"webhook renamed", "webhooks", R"("name": "Theirs", )" + same_hook, "on", 1, 0},
        {"webhook unchanged", "webhooks", R"("name": "Mine", "created_at": 1, )" + same_hook, "on", 1, 0},
        {"webhook url", "webhooks",
         R"("url": "https://theirs.example/hook", "project_id": "p", "content_types": "[\"url\"]")", "on", 0, 1},
        {"webhook content types", "webhooks",
         R"("url": "https://mine.example/hook", "project_id": "p", "content_types": "[\"secret\"]")", "on", 0, 1},
        {"webhook project", "webhooks", R"("url": "https://mine.example/hook", "content_types": "[\"url\"]")", "on", 0,
         1},
        {"webhook off and changed", "webhooks",
         R"("url": "https://theirs.example/hook", "project_id": "p", "content_types": "[\"url\"]")", "off", 0, 0},
    };
    for (const auto strategy : {MergeStrategy::Replace, MergeStrategy::Newer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / " + name_of(strategy));
            auto app = FakeApp::create();
            sqlite3* db = app->raw_db();
            run_sql(db, kStored);
            // Puts the id in front of the case's fields, giving for instance {"id": "on", "name":
            // "Theirs", "pattern": ...}. The text is kept because it is parsed again below to work
            // out the expected column.
            const std::string element = R"({"id": ")" + std::string(c.id) + R"(", )" + c.element + "}";
            const std::string kind = c.kind;
            // Calls merge_bundle directly because rules_disabled and webhooks_disabled have no
            // place in Counts.
            const auto counts =
                bundle::merge_bundle(db, payload_of("{\"" + kind + "\": [" + element + "]}"), strategy);
            ASSERT_TRUE(counts) << counts.error();
            const bool rules = kind == "rules";
            // Switching a row off does not take it out of the imported count. The two checks after
            // this one also require the other kind's disabled counter to stay at zero.
            EXPECT_EQ(rules ? counts->rules_imported : counts->webhooks_imported, 1u);
            EXPECT_EQ(counts->rules_disabled, rules ? c.disabled : 0);
            EXPECT_EQ(counts->webhooks_disabled, rules ? 0 : c.disabled);
            EXPECT_EQ(rows(db, "SELECT is_active FROM " + kind + " WHERE id = '" + c.id + "'"),
                      std::vector<std::string>{std::to_string(c.active_after)});
            // The row took the bundle's values all the same.
            const auto expected = SortedJson::parse(element);
            const std::string column = rules ? "pattern" : "url";
            const std::string fallback = rules ? ".*" : "";
            // The expected value is read from the element itself, with the default when the field
            // is missing: "rule pattern left out" must have stored ".*". This shows that the off
            // switch comes along with the new values and does not replace the update.
            EXPECT_EQ(rows(db, "SELECT " + column + " FROM " + kind + " WHERE id = '" + c.id + "'"),
                      std::vector<std::string>{expected.value(column, fallback)});
        }
    }
}

TEST(BundleMerge, AClipKeepsAProjectThatOnlyTheSamePayloadBrings) {
    for (const auto strategy : kStrategies) {
        SCOPED_TRACE(name_of(strategy));
        auto app = FakeApp::create();
        // The clip refers to a project that no earlier row provides, so projects have to be
        // written before clips. With the order reversed, the foreign key would refuse the clip and
        // it would be counted as skipped. The order of the lists in this text has no influence,
        // since payload_of sorts them into separate vectors.
        const auto counts = merge(app->raw_db(), R"({
            "clips": [{"id": "c", "content": "x", "project_id": "fresh", "created_at": 1}],
            "projects": [{"id": "fresh", "name": "Fresh"}]})",
                                  strategy);
        ASSERT_TRUE(counts) << counts.error();
        EXPECT_EQ(*counts, (Counts{1, 0, 0, 1, 0, 0, 0, 0, 0}));
        // The inner join returns a row only if the clip kept its project_id and the project
        // exists.
        EXPECT_EQ(rows(app->raw_db(), "SELECT c.id, p.name FROM clips c JOIN projects p ON p.id = c.project_id"),
                  std::vector<std::string>{"c|Fresh"});
    }
}

TEST(BundleMerge, ASnippetWhoseShortcutIsTakenIsSkippedAndTheRestMerged) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    run_sql(db,
            "INSERT INTO vault_items (title, content, shortcut, created_at, updated_at) VALUES ('mine', 'm', ':hi', 1, 1)");
    // Six snippets give four imports and two skips. "taken" meets the local ":hi", and "second"
    // meets the ":yo" that "first" brought a moment earlier in the same payload. ":HI" is free
    // because shortcuts are compared with case, and missing shortcuts are NULL, which do not
    // collide. The rule and the webhook show that the merge went on afterwards.
    const auto counts = merge(db, R"({
        "vault_items": [{"title": "taken", "shortcut": ":hi"}, {"title": "other case", "shortcut": ":HI"},
                        {"title": "first", "shortcut": ":yo"}, {"title": "second", "shortcut": ":yo"},
                        {"title": "none"}, {"title": "none again"}],
        "rules": [{"id": "r"}], "webhooks": [{"id": "w"}]})",
                              MergeStrategy::Skip);
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_EQ(*counts, (Counts{0, 0, 0, 0, 4, 2, 0, 1, 1}));
    EXPECT_EQ(rows(db, "SELECT title, shortcut FROM vault_items ORDER BY id"),
              (std::vector<std::string>{"mine|:hi", "other case|:HI", "first|:yo", "none|NULL", "none again|NULL"}));
}

// A fixture in all five tables, and a payload that updates some of it and adds to each.
void add_merge_fixture(sqlite3* db) {
    // The project comes first because the clip refers to it. Every time is a literal, so two
    // databases filled by this function hold equal rows and can be compared in full.
    run_sql(db,
            "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p1', 'Local', '#333333', 1, 1);"
            "INSERT INTO clips (id, content, content_type, project_id, created_at) VALUES ('c1', 'local', 'text', 'p1', 1);"
            "INSERT INTO vault_items (title, content, shortcut, created_at, updated_at) VALUES ('s1', 'x', ':s1', 1, 1);"
            "INSERT INTO rules (id, name, pattern, action_type, action_value) VALUES ('r1', 'Local', 'a', 'project', 'p1');"
            "INSERT INTO webhooks (id, name, url, created_at) VALUES ('w1', 'Local', 'https://old.example', 1)");
}

// The entries marked bad are ordinary ones that a trigger can single out. They stand after the
// other entries of their list, except that c3 follows c-bad to show whether clips after a refused
// one are still written. Snippet s2 asks for the local shortcut ":s1", so it is skipped in every
// merge of this payload into the fixture.
constexpr const char* kMergePayload = R"({
    "projects": [{"id": "p1", "name": "Theirs"}, {"id": "p2"}, {"id": "p-bad"}],
    "clips": [{"id": "c1", "content": "theirs", "created_at": 5}, {"id": "c2", "content": "new", "project_id": "p2"},
              {"id": "c-bad", "content": "refused"}, {"id": "c3", "content": "after"}],
    "vault_items": [{"title": "s2", "shortcut": ":s1"}, {"title": "s3"}, {"title": "bad"}],
    "rules": [{"id": "r1", "name": "Theirs"}, {"id": "r2"}, {"id": "r-bad"}],
    "webhooks": [{"id": "w1", "url": "https://new.example"}, {"id": "w2"}, {"id": "w-bad"}]})";

// The last argument goes inside RAISE as it stands, for example "ABORT, 'rule refused'", and its
// message becomes SQLite's error text. ABORT undoes the current statement and leaves the
// transaction open; ROLLBACK ends the whole transaction. The trigger name is fixed, so a database
// can hold one such trigger.
std::string refusing_trigger(const char* table, const char* when, const char* raise) {
    return std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table + " WHEN " + when + " BEGIN SELECT RAISE(" +
           raise + "); END";
}

// The merge commits batch by batch: a failure keeps what was written before it and writes
// nothing after it, as the payload cut just before the failing row would have left it.
TEST(BundleMerge, AnErrorThatEndsTheMergeKeepsWhatCameBeforeIt) {
    // These pieces repeat the lists of kMergePayload and have to be changed together with it, or
    // the two dumps will differ for reasons unrelated to the failure. They still contain the bad
    // entries, because a kind that comes before the failing one is written in full.
    constexpr const char* kAllProjects = R"("projects": [{"id": "p1", "name": "Theirs"}, {"id": "p2"}, {"id": "p-bad"}])";
    constexpr const char* kAllClips =
        R"("clips": [{"id": "c1", "content": "theirs", "created_at": 5}, {"id": "c2", "content": "new", "project_id": "p2"},
                     {"id": "c-bad", "content": "refused"}, {"id": "c3", "content": "after"}])";
    constexpr const char* kAllSnippets = R"("vault_items": [{"title": "s2", "shortcut": ":s1"}, {"title": "s3"}, {"title": "bad"}])";
    constexpr const char* kAllRules = R"("rules": [{"id": "r1", "name": "Theirs"}, {"id": "r2"}, {"id": "r-bad"}])";
    // Joins the lists into one object. The text has length 1 while it holds just the opening
    // brace, so the first part gets no comma and each later one does.
    const auto payload = [](std::initializer_list<std::string> parts) {
        std::string json = "{";
        for (const auto& part : parts) json += (json.size() > 1 ? "," : "") + part;
        return json + "}";
    };
    struct Case {
        const char* name;
        std::string trigger;
        std::string error;
        std::string written;  // the part of kMergePayload that stays
    };
    // Each written payload shows the order of the merge: projects, clips, snippets, rules,
    // webhooks. A refused rule therefore leaves three complete lists and the rules before it. In
    // the clip case the update of c1 and the insert of c2 shared the lost transaction, so neither
    // survives; the projects had been committed before, and the later kinds were not reached.
    const std::vector<Case> cases = {
        {"a project", refusing_trigger("projects", "NEW.id = 'p-bad'", "ABORT, 'project refused'"), "project refused",
         payload({R"("projects": [{"id": "p1", "name": "Theirs"}, {"id": "p2"}])"})},
        {"a snippet (not its shortcut)", refusing_trigger("vault_items", "NEW.title = 'bad'", "ABORT, 'snippet refused'"),
         "snippet refused",
         payload({kAllProjects, kAllClips, R"("vault_items": [{"title": "s2", "shortcut": ":s1"}, {"title": "s3"}])"})},
        {"a rule", refusing_trigger("rules", "NEW.id = 'r-bad'", "ABORT, 'rule refused'"), "rule refused",
         payload({kAllProjects, kAllClips, kAllSnippets, R"("rules": [{"id": "r1", "name": "Theirs"}, {"id": "r2"}])"})},
        {"a webhook", refusing_trigger("webhooks", "NEW.id = 'w-bad'", "ABORT, 'webhook refused'"), "webhook refused",
         payload({kAllProjects, kAllClips, kAllSnippets, kAllRules,
                  R"("webhooks": [{"id": "w1", "url": "https://new.example"}, {"id": "w2"}])"})},
        // A clip's own failure skips it, unless SQLite took the transaction with it: then its
        // batch is lost.
        {"a clip that rolls the transaction back",
         refusing_trigger("clips", "NEW.id = 'c-bad'", "ROLLBACK, 'transaction gone'"), "transaction gone",
         payload({kAllProjects})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers both merges of the case. Entries such as p2 and c2 carry no times, so without one
        // fixed time the two databases could differ in their timestamps.
        ScopedFixedClock clock(kNow);
        auto expected_app = FakeApp::create();
        sqlite3* expected = expected_app->raw_db();
        add_merge_fixture(expected);
        // The reference database has no trigger: it merges the shortened payload normally, under
        // the same strategy. Its content is the expectation, so no rows have to be written out by
        // hand.
        ASSERT_TRUE(merge(expected, c.written, MergeStrategy::Replace));

        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        add_merge_fixture(db);
        run_sql(db, c.trigger);
        testing::internal::CaptureStderr();
        const auto counts = merge(db, kMergePayload, MergeStrategy::Replace);
        // Ends the capture and drops the text; this test does not check what was logged.
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(counts);
        EXPECT_EQ(counts.error(), c.error);
        EXPECT_EQ(dump(db), dump(expected));
        // SQLite reports autocommit when no transaction is open. This must hold both when the
        // merge had to end the transaction itself and when SQLite had already rolled it back.
        EXPECT_TRUE(sqlite3_get_autocommit(db)) << "a transaction was left open";
    }
}

// Clips beyond one batch are all merged, across several transactions.
TEST(BundleMerge, ClipsOfManyBatchesAreAllMerged) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    std::string clips;
    // Two full batches and a rest of seven, so the test crosses two batch boundaries and also
    // needs the last, partly filled batch to be committed.
    const size_t count = 2 * store::kWriteBatchRows + 7;
    for (size_t i = 0; i < count; ++i)
        clips += (i ? "," : "") + std::string(R"({"id": "c)") + std::to_string(i) + R"(", "content": "text )" +
                 std::to_string(i) + R"("})";
    const auto counts = merge(db, R"({"clips": [)" + clips + "]}", MergeStrategy::Replace);
    ASSERT_TRUE(counts) << counts.error();
    // Position 0 is the number of imported clips. The row count below confirms it from the table,
    // so a batch counted but not committed would be noticed.
    EXPECT_EQ((*counts)[0], count);
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM clips"), std::vector<std::string>{std::to_string(count)});
}

TEST(BundleMerge, AFailedClipIsSkippedWhileTheOthersStay) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    add_merge_fixture(db);
    // ABORT undoes just the refused insert and keeps the transaction, which is what lets c1 and c2
    // survive and c3 follow. The same refusal with ROLLBACK ends the merge in the test of failing
    // merges.
    run_sql(db, refusing_trigger("clips", "NEW.id = 'c-bad'", "ABORT, 'clip refused'"));
    testing::internal::CaptureStderr();
    const auto counts = merge(db, kMergePayload, MergeStrategy::Replace);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bundle] skip clip: clip refused\n");
    ASSERT_TRUE(counts) << counts.error();
    // p-bad, r-bad and w-bad are ordinary rows here; s2 repeats the local shortcut.
    EXPECT_EQ(*counts, (Counts{2, 1, 1, 3, 2, 1, 0, 3, 3}));
    // Replace writes defaults over local values too: c1 belonged to p1, but the bundle gives it no
    // project, so its project_id is now NULL.
    EXPECT_EQ(rows(db, "SELECT id, content, project_id FROM clips ORDER BY id"),
              (std::vector<std::string>{"c1|theirs|NULL", "c2|new|p2", "c3|after|NULL"}));
}

TEST(BundleMerge, TheSamePayloadTwiceWithSkip) {
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    const std::string payload = R"({
        "clips": [{"id": "c1", "content": "one", "created_at": 1}, {"id": "c2", "content": "two", "created_at": 2}],
        "projects": [{"id": "p1", "name": "Theirs"}],
        "vault_items": [{"title": "a", "shortcut": ":a"}, {"title": "b", "shortcut": ":b"}, {"title": "c"}],
        "rules": [{"id": "r1", "name": "Theirs"}],
        "webhooks": [{"id": "w1", "name": "Theirs"}]})";
    const auto first = merge(db, payload, MergeStrategy::Skip);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (Counts{2, 0, 0, 1, 3, 0, 0, 1, 1}));

    // Local edits between the two merges. Without them an overwrite by the second merge would go
    // unseen, since the payload would write back the same values.
    run_sql(db,
            "UPDATE clips SET content = 'mine' WHERE id = 'c1'; UPDATE projects SET name = 'Mine' WHERE id = 'p1';"
            "UPDATE rules SET name = 'Mine'; UPDATE webhooks SET name = 'Mine'");
    testing::internal::CaptureStderr();
    const auto second = merge(db, payload, MergeStrategy::Skip);
    // Skipping a clip because it already exists is a normal outcome and logs nothing, unlike a
    // clip that is refused or unusable.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(second) << second.error();
    // Two clips and three snippets are counted as skipped. Snippet "c" has no shortcut to collide
    // with; it is recognised by its equal title, folder, content and type. Existing projects,
    // rules and webhooks add to no counter, because Counts has no skipped position for them.
    EXPECT_EQ(*second, (Counts{0, 2, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(rows(db, "SELECT content FROM clips ORDER BY id"), (std::vector<std::string>{"mine", "two"}));
    // The project is picked by id because the database also holds one called inbox. UNION ALL
    // keeps all three equal names, where a plain UNION would fold them into one row.
    EXPECT_EQ(rows(db, "SELECT name FROM projects WHERE id = 'p1' UNION ALL SELECT name FROM rules "
                       "UNION ALL SELECT name FROM webhooks"),
              (std::vector<std::string>{"Mine", "Mine", "Mine"}));
    EXPECT_EQ(rows(db, "SELECT title, shortcut FROM vault_items ORDER BY id"),
              (std::vector<std::string>{"a|:a", "b|:b", "c|NULL"}));
}

// A snippet equal in title, folder, content and type to a stored one is that snippet again, under
// every strategy: never a second row.
TEST(BundleMerge, ASnippetStoredAlreadyIsNeverInsertedAgain) {
    struct Case {
        const char* name;
        MergeStrategy strategy;
        std::string bundled;  // the fields besides title, content, folder and type
        Counts counts;
        std::vector<std::string> stored;  // title|content|folder|shortcut|type|created_at|updated_at, by id
    };
    // Stored: "Sig" (updated at 20, no shortcut), a "Sig" in another folder and ":taken" elsewhere.
    const std::vector<std::string> untouched = {"Sig|Regards|Mail|NULL|text|10|20", "Sig|Regards|Work|NULL|text|10|20",
                                                "Other|o|General|:taken|text|1|1"};
    // Copies the untouched rows and swaps the first, so a case that updates the "Mail" snippet
    // also checks that the other two rows did not change.
    const auto with_first = [&](std::string first) {
        auto all = untouched;
        all[0] = std::move(first);
        return all;
    };
    // A stored created_at of 10 survives every update, and a different created_at alone is no
    // reason for one. Replace acts when the shortcut or updated_at differs, even backwards from 20
    // to 2. Newer compares updated_at with the stored 20: 19 is skipped, 21 updates. A shortcut
    // held by another snippet skips the whole element, so its updated_at of 40 is not stored
    // either.
    const std::vector<Case> cases = {
        {"skip, same times", MergeStrategy::Skip, R"("created_at": 10, "updated_at": 20)", {0, 0, 0, 0, 0, 1, 0, 0, 0},
         untouched},
        {"skip, a shortcut and later times", MergeStrategy::Skip, R"("shortcut": ":sig", "created_at": 30, "updated_at": 40)",
         {0, 0, 0, 0, 0, 1, 0, 0, 0}, untouched},
        {"replace, nothing differs", MergeStrategy::Replace, R"("created_at": 5, "updated_at": 20)",
         {0, 0, 0, 0, 0, 1, 0, 0, 0}, untouched},
        {"replace, an older copy with a shortcut", MergeStrategy::Replace, R"("shortcut": ":sig", "created_at": 1, "updated_at": 2)",
         {0, 0, 0, 0, 0, 0, 1, 0, 0}, with_first("Sig|Regards|Mail|:sig|text|10|2")},
        {"replace, a shortcut another snippet holds", MergeStrategy::Replace, R"("shortcut": ":taken", "updated_at": 40)",
         {0, 0, 0, 0, 0, 1, 0, 0, 0}, untouched},
        {"newer, an older copy", MergeStrategy::Newer, R"("shortcut": ":sig", "created_at": 1, "updated_at": 19)",
         {0, 0, 0, 0, 0, 1, 0, 0, 0}, untouched},
        {"newer, a later copy", MergeStrategy::Newer, R"("shortcut": ":sig", "created_at": 1, "updated_at": 21)",
         {0, 0, 0, 0, 0, 0, 1, 0, 0}, with_first("Sig|Regards|Mail|:sig|text|10|21")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        // The insertion order gives the ids and with them the order of the expected rows. The
        // third snippet leaves folder and type to the column defaults, seen in the expectation as
        // "General" and "text".
        run_sql(db,
                "INSERT INTO vault_items (title, content, folder, type, created_at, updated_at) VALUES "
                "('Sig', 'Regards', 'Mail', 'text', 10, 20), ('Sig', 'Regards', 'Work', 'text', 10, 20);"
                "INSERT INTO vault_items (title, content, shortcut, created_at, updated_at) VALUES ('Other', 'o', ':taken', 1, 1)");
        const auto counts = merge(
            db, R"({"vault_items": [{"title": "Sig", "content": "Regards", "folder": "Mail", "type": "text", )" + c.bundled + "}]}",
            c.strategy);
        ASSERT_TRUE(counts) << counts.error();
        EXPECT_EQ(*counts, c.counts);
        EXPECT_EQ(rows(db, "SELECT title, content, folder, shortcut, type, created_at, updated_at FROM vault_items ORDER BY id"),
                  c.stored);
    }
    // Differing in any one of the four is another snippet; two equal ones in one bundle are one.
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    run_sql(db, "INSERT INTO vault_items (title, content, folder, type, created_at, updated_at) VALUES "
                "('Sig', 'Regards', 'Mail', 'text', 10, 20)");
    // The first four elements each change one thing: the case of the title, a trailing space in
    // the content, the case of the folder, and the type. All four are stored, so the comparison is
    // exact. The first "New" is the fifth import, and the second finds it already there and is the
    // one skip.
    const auto counts = merge(db, R"({"vault_items": [
        {"title": "sig", "content": "Regards", "folder": "Mail", "type": "text"},
        {"title": "Sig", "content": "Regards ", "folder": "Mail", "type": "text"},
        {"title": "Sig", "content": "Regards", "folder": "mail", "type": "text"},
        {"title": "Sig", "content": "Regards", "folder": "Mail", "type": "html"},
        {"title": "New", "content": "n"}, {"title": "New", "content": "n"}]})",
                              MergeStrategy::Skip);
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_EQ(*counts, (Counts{0, 0, 0, 0, 5, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace brimel::bundle
