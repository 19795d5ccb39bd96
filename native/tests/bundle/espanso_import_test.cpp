/*
 * Exercises the import of Espanso YAML text into the vault_items table, from the reading of the
 * text to the rows, counts, warnings and errors that come out. A case builds a FakeApp, prepares
 * its table where needed, runs the import and reads the table back in id order. The import is
 * reached in three ways: on a raw connection, through a BatchRunner that Batches supplies and
 * observes, and through the import_espanso_yaml command. The first tests fix what is refused, what
 * is counted as dynamic and what becomes a row; the later ones cover alias growth, the size bound,
 * batch borders, failed writes and the lock.
 */
#include "bundle/espanso_import.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/sqlite_full_disk.hpp"
#include "util/clock.hpp"

namespace brimel::bundle {
namespace {

using Row = std::tuple<std::string, std::string, std::optional<std::string>>;  // title, content, shortcut

// Sorting by id makes the result follow insertion order, so a test can compare it with the order
// of the records in the YAML. The shortcut is read as optional because a match such as ':' is
// stored without one.
std::vector<Row> rows(sqlite3* db) {
    return store::query_list<Row>(db, "SELECT title, content, shortcut FROM vault_items ORDER BY id", {},
                                  [](const store::Statement& s) -> Result<Row> {
                               // TRY returns early with the column's error, which is why the
                               // lambda has to spell out Result<Row> as its return type.
                               return Row{TRY(s.text(0)), TRY(s.text(1)), TRY(s.opt_text(2))};
                           })
        .value();
}

int64_t row_count(sqlite3* db) {
    return store::query_single_value<int64_t>(db, "SELECT COUNT(*) FROM vault_items").value();
}

// Folds both outcomes into one string, so a table can compare an unexpected success like any other
// wrong message. The size bound test relies on the leading "<" to recognise a success.
std::string error_of(const Result<EspansoImportResult>& r) { return r ? "<imported>" : r.error(); }

// This text itself begins with kInvalidPrefix, so a check on the prefix alone cannot tell a syntax
// error from a document of the wrong shape.
constexpr const char* kNoVariant = "YAML invalide: data did not match any variant of untagged enum EspansoDocument";
const std::string kInvalidPrefix = "YAML invalide: ";

struct RefusedCase {
    const char* name;
    std::string yaml;
    std::string error;  // the whole text, or only the reader's prefix when `prefix_only`
    // Set where the rest of the message comes from the YAML reader, whose wording the tests leave
    // open.
    bool prefix_only = false;
};

// One bad record refuses the whole file, even after good ones, and no row is written. Text fields
// are strict about YAML types: a plain 42, 3.5 or true is refused for replace or label, while the
// quoted or !!str form is accepted in the next test. A record given as a list needs exactly ten
// elements, so nine and eleven are both refused.
TEST(EspansoImport, RefusesWhatIsNoMatchDocumentAndWritesNothing) {
    // Blank input goes beyond ASCII white space: the second case includes U+3000, the ideographic
    // space, and still gets the message for an empty text. A file of comments only is not blank in
    // that sense; it reaches the reader and fails there.
    const std::vector<RefusedCase> cases = {
        {"empty", "", "YAML Espanso vide"},
        {"blank", " \n\t\r\n\u3000 ", "YAML Espanso vide"},
        {"mapping without matches", "global_vars: []\n", kNoVariant},
        {"null matches", "matches: ~\n", kNoVariant},
        {"matches without value", "matches:\n", kNoVariant},
        {"matches twice", "matches: []\nmatches: []\n", kNoVariant},
        {"matches not a list", "matches: hello\n", kNoVariant},
        {"scalar document", "hello\n", kNoVariant},
        {"scalar record", "- hello\n", kNoVariant},
        {"null record", "matches:\n  -\n", kNoVariant},
        {"plain number replace", "- trigger: ':n'\n  replace: 42\n", kNoVariant},
        {"plain bool label", "- trigger: ':n'\n  replace: x\n  label: true\n", kNoVariant},
        {"plain float replace", "- trigger: ':n'\n  replace: 3.5\n", kNoVariant},
        {"list replace", "- trigger: ':n'\n  replace: [x]\n", kNoVariant},
        {"map label", "- trigger: ':n'\n  replace: x\n  label: {a: b}\n", kNoVariant},
        {"triggers not a list", "- triggers: ':n'\n  replace: x\n", kNoVariant},
        {"number in triggers", "- triggers: [':n', 7]\n  replace: x\n", kNoVariant},
        {"null in triggers", "- triggers: [':n', ~]\n  replace: x\n", kNoVariant},
        {"number markdown", "- trigger: ':n'\n  markdown: 1\n", kNoVariant},
        {"repeated field", "- trigger: ':a'\n  replace: x\n  trigger: ':b'\n", kNoVariant},
        {"repeated null field", "- trigger: ':a'\n  replace: x\n  vars:\n  vars:\n", kNoVariant},
        {"one bad record among good", "matches:\n  - trigger: ':a'\n    replace: x\n  - replace: 1\n", kNoVariant},
        {"nine-element record", "- [':a', ~, x, ~, ~, ~, ~, ~, ~]\n", kNoVariant},
        {"eleven-element record", "- [':a', ~, x, ~, ~, ~, ~, ~, ~, ~, ~]\n", kNoVariant},
        {"syntax error", "matches: [\n", kInvalidPrefix, true},
        {"two documents", "matches: []\n---\nmatches: []\n", kInvalidPrefix, true},
        {"comments only", "# nothing\n# here\n", kInvalidPrefix, true},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        const auto result = import_espanso(app->raw_db(), c.yaml, "F");
        const std::string error = error_of(result);
        if (c.prefix_only) {
            EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
            // Without this check a shape error would pass as a syntax error, since both start with
            // the same prefix.
            EXPECT_NE(error, kNoVariant) << c.name;
            EXPECT_GT(error.size(), c.error.size()) << c.name << ": the reader's message is given";
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        // Counted for every case, so a refusal that came after a partial write would show here.
        EXPECT_EQ(row_count(app->raw_db()), 0) << c.name;
    }
}

struct ImportCase {
    const char* name;
    std::string yaml;
    // The number of rows written; `dynamic` below counts the matches that were left out because
    // they have no usable trigger or replacement, or carry a field such as vars or form.
    uint64_t imported;
    uint64_t dynamic;
    // Expected table content in file order, as title, content and shortcut.
    std::vector<Row> rows;
};

// A skipped match is not an error: the import succeeds, counts it and goes on. What decides is
// presence, not content: vars given as [] or '' already makes a match dynamic, while a null value
// counts as if the key were missing.
TEST(EspansoImport, ImportsStaticMatchesAndCountsTheOthers) {
    // A named optional lets the rows below state an absent shortcut, which differs from an empty
    // one.
    const std::optional<std::string> none;
    // The title is the label as written, or the trigger when the label is blank. The shortcut is
    // the trimmed trigger without its leading colons, then without its leading slash, in lower
    // case: '::/Hello' gives "hello", but '/:x' gives ":x" because colons are not looked for again
    // after the slash. The replacement is trimmed first and loses its $|$ markers afterwards: '
    // a$|$b $|$|$ ' becomes "a$|$b $|$|$", then "ab |$". That order is also why '$|$' alone is
    // imported as an empty text while '   ' counts as dynamic.
    const std::vector<ImportCase> cases = {
        {"empty matches", "matches: []\n", 0, 0, {}},
        {"empty bare list", "[]\n", 0, 0, {}},
        {"triggers before trigger", "- trigger: ':a'\n  triggers: [':b']\n  replace: x\n", 1, 0, {{":b", "x", "b"}}},
        {"empty triggers hide trigger", "- trigger: ':a'\n  triggers: []\n  replace: x\n", 0, 1, {}},
        {"blank first of triggers", "- triggers: ['  ', ':b']\n  replace: x\n", 0, 1, {}},
        {"trigger list", "- trigger: [':x', ':y']\n  replace: v\n", 1, 0, {{":x", "v", "x"}}},
        {"trigger list of numbers", "- trigger: [1, ':y']\n  replace: v\n", 0, 1, {}},
        {"numeric trigger", "- trigger: 42\n  replace: v\n", 0, 1, {}},
        {"map trigger", "- trigger: {a: b}\n  replace: v\n", 0, 1, {}},
        {"quoted numeric trigger", "- trigger: '42'\n  replace: v\n", 1, 0, {{"42", "v", "42"}}},
        {"prefixes and case", "- trigger: '::/Hello'\n  replace: v\n", 1, 0, {{"::/Hello", "v", "hello"}}},
        {"slash before colon", "- trigger: '/:x'\n  replace: v\n", 1, 0, {{"/:x", "v", ":x"}}},
        {"trigger trimmed for the shortcut only", "- trigger: ' :Straße '\n  replace: v\n", 1, 0,
         {{" :Straße ", "v", "straße"}}},
        {"colon only", "- trigger: ':'\n  replace: v\n", 1, 0, {{":", "v", none}}},
        {"spaces-only trigger", "- trigger: '   '\n  replace: v\n", 1, 0, {{"   ", "v", none}}},
        {"replace trimmed, markers out", "- trigger: ':r'\n  replace: '  a$|$b $|$|$ '\n", 1, 0, {{":r", "ab |$", "r"}}},
        {"marker-only replace", "- trigger: ':r'\n  replace: '$|$'\n", 1, 0, {{":r", "", "r"}}},
        {"spaces-only replace", "- trigger: ':r'\n  replace: '   '\n", 0, 1, {}},
        {"no replace", "- trigger: ':r'\n", 0, 1, {}},
        {"quoted number replace", "- trigger: ':r'\n  replace: \"42\"\n", 1, 0, {{":r", "42", "r"}}},
        {"explicit text tag", "- trigger: ':r'\n  replace: !!str 42\n", 1, 0, {{":r", "42", "r"}}},
        {"block replace", "- trigger: ':r'\n  replace: |\n    line one\n    line two\n", 1, 0,
         {{":r", "line one\nline two", "r"}}},
        {"blank label", "- trigger: ':l'\n  replace: v\n  label: '  '\n", 1, 0, {{":l", "v", "l"}}},
        {"label kept as written", "- trigger: ':l'\n  replace: v\n  label: ' Mon label '\n", 1, 0,
         {{" Mon label ", "v", "l"}}},
        {"null fields are absent", "- trigger: ':n'\n  replace: v\n  vars: ~\n  form: null\n  script:\n  html: NULL\n", 1, 0,
         {{":n", "v", "n"}}},
        {"empty-list vars", "- trigger: ':n'\n  replace: v\n  vars: []\n", 0, 1, {}},
        {"empty-text vars", "- trigger: ':n'\n  replace: v\n  vars: ''\n", 0, 1, {}},
        {"form, script, image, rich text",
         "- {trigger: ':f', replace: v, form: x}\n- {trigger: ':s', replace: v, script: x}\n"
         "- {trigger: ':i', replace: v, image_path: x}\n- {trigger: ':m', replace: v, markdown: x}\n"
         "- {trigger: ':h', replace: v, html: x}\n",
         0, 5, {}},
        {"other keys ignored", "- trigger: ':o'\n  replace: v\n  word: true\n  propagate_case: true\n", 1, 0,
         {{":o", "v", "o"}}},
        {"record by position", "- [':t', ~, out, Titre, ~, ~, ~, ~, ~, ~]\n", 1, 0, {{"Titre", "out", "t"}}},
        {"record by position, dynamic", "- [':t', ~, out, ~, [], ~, ~, ~, ~, ~]\n", 0, 1, {}},
        {"tabs and a byte-order mark", "\xEF\xBB\xBFmatches:\n  - trigger:\t\":t\"\t\n    replace:\t\"v\"\t\n", 1, 0,
         {{":t", "v", "t"}}},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        const auto result = import_espanso(app->raw_db(), c.yaml, "F");
        // Has to be an ASSERT: the lines below dereference the result, which holds no counts after
        // a failure.
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(result->imported, c.imported) << c.name;
        EXPECT_EQ(result->skipped_dynamic, c.dynamic) << c.name;
        // No case in this table repeats a shortcut, so a duplicate counted here would mean that
        // the shortcut was derived wrongly.
        EXPECT_EQ(result->skipped_duplicate, 0u) << c.name;
        EXPECT_EQ(result->skipped_invalid, 0u) << c.name;
        EXPECT_TRUE(result->warnings.empty()) << c.name;
        EXPECT_EQ(rows(app->raw_db()), c.rows) << c.name;
    }
}

TEST(EspansoImport, WritesOneFolderTypeAndInstantForTheWholeRun) {
    auto app = test::FakeApp::create();
    // Freezes the clock so that the timestamps can be compared as exact text.
    ScopedFixedClock clock(1'700'000'000'123);
    ASSERT_TRUE(import_espanso(app->raw_db(), "- {trigger: ':a', replace: x}\n- {trigger: ':b', replace: y}\n", " x "));
    // Joins the four columns into one string per row, which shows folder, type and both times in a
    // single comparison. The folder " x " keeps its spaces here; replacing a blank folder is
    // tested on the command.
    const auto stored = store::query_list<std::string>(
        app->raw_db(), "SELECT folder || '|' || type || '|' || created_at || '|' || updated_at FROM vault_items", {},
        [](const store::Statement& s) { return s.text(0); });
    EXPECT_EQ(stored.value(), (std::vector<std::string>{" x |snippet|1700000000123|1700000000123",
                                                        " x |snippet|1700000000123|1700000000123"}));
}

// The lookup compares the derived, lower-cased shortcut with the stored value exactly. ':ABC'
// therefore meets a stored "abc", while a stored "ABC" does not stop ':abc' and both rows exist
// afterwards. Rows without a shortcut never collide, so two ':' matches are both imported.
TEST(EspansoImport, SkipsShortcutsAlreadyStoredWithAWarning) {
    struct Case {
        const char* name;
        // Shortcuts put into the table before the import runs.
        std::vector<std::string> stored;
        std::string yaml;
        uint64_t imported, duplicates;
        // One warning per skipped duplicate, in file order; the warning shows the derived shortcut
        // with a slash in front, not the trigger as the file wrote it.
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"same in one file", {}, "- {trigger: ':sig', replace: a}\n- {trigger: ':sig', replace: b}\n", 1, 1,
         {"Raccourci deja present, ignore: /sig"}},
        {"lower-cased import meets stored", {"abc"}, "- {trigger: ':ABC', replace: a}\n", 0, 1,
         {"Raccourci deja present, ignore: /abc"}},
        {"stored upper case does not match", {"ABC"}, "- {trigger: ':abc', replace: a}\n", 1, 0, {}},
        {"no shortcut is never a duplicate", {}, "- {trigger: ':', replace: a}\n- {trigger: ':', replace: a}\n", 2, 0, {}},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        for (const auto& shortcut : c.stored) {
            // Written by plain SQL so that the shortcut is stored exactly as given, without the
            // lower-casing an import would apply.
            ASSERT_TRUE(store::execute(app->raw_db(),
                                       "INSERT INTO vault_items (title, content, shortcut, created_at, updated_at) "
                                       "VALUES ('t', 'c', ?1, 0, 0)",
                                       {shortcut}));
        }
        const auto result = import_espanso(app->raw_db(), c.yaml, "F");
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(result->imported, c.imported) << c.name;
        EXPECT_EQ(result->skipped_duplicate, c.duplicates) << c.name;
        EXPECT_EQ(result->warnings, c.warnings) << c.name;
        // Rows that were there before must survive, so the total is the stored rows plus the
        // imported ones.
        EXPECT_EQ(row_count(app->raw_db()), static_cast<int64_t>(c.stored.size() + c.imported)) << c.name;
    }
}

TEST(EspansoImport, AFailedInsertStopsTheRunAndKeepsEarlierRows) {
    auto app = test::FakeApp::create();
    // The trigger makes one chosen insert fail from inside SQLite. RAISE(ABORT) undoes only the
    // statement that failed and leaves earlier changes of the same transaction in place, which
    // lets the row for ':a' be kept.
    ASSERT_TRUE(store::exec_batch(app->raw_db(),
                                  "CREATE TRIGGER refuse BEFORE INSERT ON vault_items WHEN NEW.content = 'boom' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused here'); END;"));
    const auto result = import_espanso(
        app->raw_db(), "- {trigger: ':a', replace: ok}\n- {trigger: ':b', replace: boom}\n- {trigger: ':c', replace: ok}\n",
        "F");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Insert vault_item: ")) << result.error();
    // SQLite's own reason must be carried through after the prefix, or the user could not tell why
    // the insert failed.
    EXPECT_NE(result.error().find("refused here"), std::string::npos) << result.error();
    // ':c' is missing although it is valid: the run ends at the failure instead of skipping over
    // it.
    EXPECT_EQ(rows(app->raw_db()), (std::vector<Row>{{":a", "ok", "a"}}));
}

// Match files as users write them: a base file with forms, variables and regex triggers, and a
// package file whose own `matches` sits under another key.
TEST(EspansoImport, ReadsRealMatchFiles) {
    // Three matches are static: ':espanso', the ':hello' list and ':sig'. Three are dynamic:
    // ':date' has vars, ':greet' has a form, and the regex entry has no trigger. The top-level
    // global_vars and its contents are ignored.
    const std::string base = R"(# espanso match file
global_vars:
  - name: me
    type: echo
    params:
      echo: "Jean"

matches:
  # Simple text replacement
  - trigger: ":espanso"
    replace: "Hi there!"

  - triggers: [":hello", ":hi"]
    replace: "Bonjour à tous"
    word: true

  - trigger: ":date"
    replace: "{{mydate}}"
    vars:
      - name: mydate
        type: date
        params:
          format: "%d/%m/%Y"

  - trigger: ":greet"
    form: |
      Hey [[name]],
      Happy Birthday!

  - regex: ":hi(?P<person>.*)\\."
    replace: "Hi {{person}}!"

  - trigger: ":sig"
    label: Signature
    replace: |
      Cordialement,
      Jean $|$
)";
    // Only the top-level `matches` counts, so ':nested' is neither imported nor counted as
    // skipped. That leaves ':shell' as dynamic because of its vars, and ':addr' as the one import.
    const std::string package = R"(name: mon-paquet
extra:
  matches:
    - trigger: ":nested"
      replace: "never read"
matches:
  - trigger: ":shell"
    replace: "{{output}}"
    vars:
      - name: output
        type: shell
        params:
          cmd: "echo hi"
  - trigger: ":addr"
    replace: "12 rue de la Paix"
)";
    auto app = test::FakeApp::create();
    const auto first = import_espanso(app->raw_db(), base, "Espanso");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->imported, 3u);
    EXPECT_EQ(first->skipped_dynamic, 3u);
    // Goes into the same database as the first file, so the rows checked at the end are those of
    // both imports, one after the other.
    const auto second = import_espanso(app->raw_db(), package, "Espanso");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->imported, 1u);
    EXPECT_EQ(second->skipped_dynamic, 1u);
    // The signature ends in "Jean " with its space: trimming removes the final line break while
    // the marker still stands behind the space, and the marker goes only afterwards.
    EXPECT_EQ(rows(app->raw_db()), (std::vector<Row>{{":espanso", "Hi there!", "espanso"},
                                                     {":hello", "Bonjour à tous", "hello"},
                                                     {"Signature", "Cordialement,\nJean ", "sig"},
                                                     {":addr", "12 rue de la Paix", "addr"}}));
}

TEST(EspansoImport, TheCommandPicksTheFolderAndAnswersTheCounts) {
    struct Case {
        const char* name;
        // With nullopt the argument is left out of the call altogether, which is a different input
        // from an empty text.
        std::optional<std::string> folder;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"no folder", std::nullopt, "Espanso"},
        {"empty folder", "", "Espanso"},
        {"spaces-only folder", "   ", "Espanso"},
        {"folder kept as given", " x ", " x "},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        // Three records give one of each outcome: the first is imported, the second repeats its
        // shortcut, and the third is dynamic because it has vars, even though the list is empty.
        SortedJson args = {{"yamlContent", "- {trigger: ':a', replace: x}\n- {trigger: ':a', replace: y}\n- "
                                           "{trigger: ':d', replace: z, vars: []}\n"}};
        if (c.folder) args["folder"] = *c.folder;
        const auto answer = test::call(*app, "import_espanso_yaml", args);
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        // Compared as raw text, so the key names, their order and the absence of spaces are all
        // part of what the command must answer.
        EXPECT_EQ(*answer, R"({"imported":1,"skippedDynamic":1,"skippedDuplicate":1,"skippedInvalid":0,)"
                           R"("warnings":["Raccourci deja present, ignore: /a"]})")
            << c.name;
        // Exactly one row was imported, so a single value is enough to read the folder back.
        EXPECT_EQ(store::query_single_value<std::string>(app->raw_db(), "SELECT folder FROM vault_items").value(),
                  c.stored)
            << c.name;
    }
    auto app = test::FakeApp::create();
    EXPECT_EQ(test::error_of(test::call(*app, "import_espanso_yaml", {{"yamlContent", "  "}})), "YAML Espanso vide");
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Ten levels of ten aliases each: a tree of 10^10 leaves in a few hundred bytes.
std::string laughs() {
    // Nine pieces with a comma and a tenth without give a list of ten. Level 0 holds the strings;
    // from level 1 on, each list holds ten aliases to the one before, so l1 stands for 100 strings
    // and l9 for 10^10.
    std::string out = "l0: &l0 [" + repeated("\"lol\",", 9) + "\"lol\"]\n";
    for (int level = 1; level < 10; ++level) {
        const std::string prev = "*l" + std::to_string(level - 1);
        out += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [" + repeated(prev + ",", 9) + prev + "]\n";
    }
    return out;
}

// Each case must answer; an error leaves the table as it was.
TEST(EspansoImport, HostileInputAnswersWithoutRunningAway) {
    struct Case {
        const char* name;
        std::string yaml;
        // The expected skipped_dynamic when the import succeeds.
        std::optional<uint64_t> dynamic;  // none: refused
        // Further text the error must contain after the usual prefix; only the shared-list case
        // sets it.
        std::string error_part = "";
    };
    // The same nesting as laughs(), but written as the items of a top-level list, so that the
    // aliases are themselves the records to be read instead of the value of one field.
    std::string whole_document;
    for (int level = 0; level < 10; ++level) {
        const std::string prev = level == 0 ? "\"lol\"" : "*d" + std::to_string(level - 1);
        whole_document += "- &d" + std::to_string(level) + " [" + repeated(prev + ",", 9) + prev + "]\n";
    }
    // Growth by sharing instead of nesting: one list of 1,000 triggers is used by the first
    // record, and 5,000 aliases repeat that record. About 40 kB of text would stand for 5,001
    // times 1,000 triggers, roughly five million strings, if each alias were expanded.
    const std::string shared_triggers = "x: &t [" + repeated("':a',", 999) + "':a']\nmatches:\n"
                                        "  - &m {triggers: *t, replace: r}\n" + repeated("  - *m\n", 5000);
    // The first two cases succeed with one dynamic match: vars only has to be present, and a
    // trigger list whose first element is not text gives no trigger. Neither outcome needs the
    // aliases to be walked. The others must be refused with an error, including nesting 10,000
    // levels deep.
    const std::vector<Case> cases = {
        {"laughs as vars", laughs() + "matches:\n  - {trigger: ':a', replace: r, vars: *l9}\n", 1},
        {"laughs as a trigger list", laughs() + "matches:\n  - {trigger: *l9, replace: r}\n", 1},
        {"laughs as the whole document", whole_document, std::nullopt},
        {"one list shared by many records", shared_triggers, std::nullopt, "aliases expand"},
        {"deep flow lists", std::string(10000, '['), std::nullopt},
        {"deep flow maps", repeated("{a: ", 10000), std::nullopt},
        {"deep block lists", repeated("- ", 10000) + "x\n", std::nullopt},
        // Each of these once made the reader produce empty documents until memory ran out.
        {"a stray comma", ",", std::nullopt},
        {"a comma before a key", ", a: b\n", std::nullopt},
        {"a comma after a comment", "# c\n, x\n", std::nullopt},
        {"a comma after the document start", "---\n,\n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        const auto result = import_espanso(app->raw_db(), c.yaml, "F");
        if (c.dynamic) {
            ASSERT_TRUE(result) << c.name << ": " << result.error();
            EXPECT_EQ(result->skipped_dynamic, *c.dynamic) << c.name;
            EXPECT_EQ(result->imported, 0u) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_TRUE(result.error().starts_with(kInvalidPrefix)) << c.name << ": " << result.error();
            EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
            EXPECT_EQ(row_count(app->raw_db()), 0) << c.name;
        }
    }
}

// Head and tail are the fixed bytes around the filler. They take 30 and 2 bytes, so a file of 100
// bytes holds a replacement of 68 characters. A size below 32 would wrap around in the unsigned
// subtraction of one_match_file.
const std::string kBigHead = "- trigger: ':big'\n  replace: '";
const std::string kBigTail = "'\n";

// A file of exactly `size` bytes: one match whose replacement fills it.
std::string one_match_file(size_t size) {
    return kBigHead + std::string(size - kBigHead.size() - kBigTail.size(), 'x') + kBigTail;
}

// The message gives the size in bytes of the text that was sent, so each case must pass the exact
// length of its input.
std::string too_large(size_t size) {
    return "Fichier Espanso trop volumineux: " + std::to_string(size) + " octets, la limite est de 4 Mio";
}

// The bound counts the text as sent, before anything is trimmed or read; the command and the
// import on a held connection answer alike.
TEST(EspansoImport, RefusesATextOverTheSizeBoundBeforeReadingIt) {
    struct Case {
        const char* name;
        std::string yaml;
        std::optional<std::string> error;  // none: the one match is imported whole
    };
    const size_t bound = kEspansoMaxTextBytes;
    // The cases over the bound would otherwise end differently: the white space as an empty text,
    // the brackets as invalid YAML, and the trailing line break as a normal import. Getting the
    // size message for all of them shows that the size is checked first.
    const std::vector<Case> cases = {
        {"exactly at the bound", one_match_file(bound), std::nullopt},
        {"one byte over", one_match_file(bound + 1), too_large(bound + 1)},
        {"one byte over in trailing white space", one_match_file(bound) + "\n", too_large(bound + 1)},
        {"white space only, one byte over", std::string(bound + 1, ' '), too_large(bound + 1)},
        {"no YAML, one byte over", std::string(bound + 1, '['), too_large(bound + 1)},
        {"fifty megabytes", one_match_file(50u << 20), too_large(50u << 20)},
    };
    for (const auto& c : cases) {
        // Each text goes through both entry points with its own database, so they cannot drift
        // apart in the bound or in the message.
        for (const bool by_command : {false, true}) {
            const std::string name = std::string(c.name) + (by_command ? ", by the command" : "");
            auto app = test::FakeApp::create();
            const std::string error =
                by_command ? test::error_of(test::call(*app, "import_espanso_yaml", {{"yamlContent", c.yaml}}))
                           : error_of(import_espanso(app->raw_db(), c.yaml, "F"));
            if (c.error) {
                EXPECT_EQ(error, *c.error) << name;
                EXPECT_EQ(row_count(app->raw_db()), 0) << name;
                continue;
            }
            // A success appears as a text in angle brackets, such as "<imported>" from error_of;
            // the first character is enough to tell it from an error.
            EXPECT_TRUE(error.starts_with("<")) << name << ": " << error;
            // SQLite's length() counts characters of a text, which equals bytes here because the
            // filler is plain 'x'. The comparison shows that nothing was cut off at the bound.
            EXPECT_EQ(
                store::query_single_value<int64_t>(app->raw_db(), "SELECT length(content) FROM vault_items").value(),
                static_cast<int64_t>(bound - kBigHead.size() - kBigTail.size()))
                << name;
        }
    }
}

// Runs each batch on the app's connection, as the command does under the lock, and counts them.
// `between(n)` runs after the n-th batch, where another writer could take the lock.
struct Batches {
    // Borrowed from the FakeApp, which must outlive this object.
    sqlite3* db;
    std::function<void(int)> between = [](int) {};
    // Batches started so far, a failed one included.
    int count = 0;
    // Stays true once set, so one check after the run covers all of its batches.
    bool left_a_transaction_open = false;

    // The returned function keeps a pointer to this object, so the Batches must stay in place and
    // alive until the import has returned.
    store::BatchRunner runner() {
        return [this](const auto& batch) -> Status {
            const Status written = batch(db);
            ++count;
            // sqlite3_get_autocommit returns zero while a transaction is open. The check comes
            // before `between`, so that it sees the state left by the batch and not by the hook.
            if (!sqlite3_get_autocommit(db)) left_a_transaction_open = true;
            // After a failed batch the hook is skipped and the error goes back to the import,
            // which has to stop there.
            if (written) between(count);
            return written;
        };
    }
};

// Returns void because ASSERT_TRUE needs it; a failure ends only this helper and not the calling
// test. The insert names no folder, so the row gets the column's default, which stored_rows reads
// back as "General".
void store_shortcut(sqlite3* db, const std::string& shortcut) {
    ASSERT_TRUE(store::execute(db,
                               "INSERT INTO vault_items (title, content, shortcut, created_at, updated_at) "
                               "VALUES ('t', 'c', ?1, 0, 0)",
                               {shortcut}));
}

using StoredRow = std::tuple<std::string, std::optional<std::string>, std::string, int64_t>;  // content, shortcut, folder, created_at

// Like rows(), but with folder and creation time instead of the title, which tells rows of the
// import from those put in by store_shortcut.
std::vector<StoredRow> stored_rows(sqlite3* db) {
    return store::query_list<StoredRow>(
               db, "SELECT content, shortcut, folder, created_at FROM vault_items ORDER BY id", {},
               [](const store::Statement& s) -> Result<StoredRow> {
                   return StoredRow{TRY(s.text(0)), TRY(s.opt_text(1)), TRY(s.text(2)), TRY(s.int64(3))};
               })
        .value();
}

// Duplicates within the file and with the vault, across every batch border: any batch size gives
// the answer and the rows of one uninterrupted run.
TEST(EspansoImport, BatchesGiveTheAnswerOfOneRun) {
    // The replacements number the records. 1, 3, 5, 7 and 9 are imported; 2 meets the row already
    // in the vault, 6 repeats ':a' in upper case and 8 repeats ':b'; 4 is dynamic. Records 3 and 7
    // both have no shortcut and so do not collide.
    const std::string yaml =
        "- {trigger: ':a', replace: '1'}\n"
        "- {trigger: ':stored', replace: '2'}\n"
        "- {trigger: ':', replace: '3'}\n"
        "- {trigger: ':d', replace: '4', vars: []}\n"
        "- {trigger: ':b', replace: '5'}\n"
        "- {trigger: ':A', replace: '6'}\n"
        "- {trigger: ':', replace: '7'}\n"
        "- {trigger: ':b', replace: '8'}\n"
        "- {trigger: ':c', replace: '9'}\n";
    const int64_t now = 1'700'000'000'123;
    const std::optional<std::string> none;
    const std::vector<StoredRow> expected_rows = {{"c", "stored", "General", 0},  {"1", "a", "F", now},
                                                  {"3", none, "F", now},          {"5", "b", "F", now},
                                                  {"7", none, "F", now},          {"9", "c", "F", now}};
    const std::vector<std::string> expected_warnings = {"Raccourci deja present, ignore: /stored",
                                                        "Raccourci deja present, ignore: /a",
                                                        "Raccourci deja present, ignore: /b"};
    // The nine records less the dynamic one. Duplicates count here: they are only discovered
    // inside a batch and take up a place in it.
    const int candidates = 8;
    // The sizes move the batch borders across the file, so that a duplicate falls sometimes into
    // the batch of its first occurrence and sometimes into a later one.
    for (const size_t batch_rows : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, store::kWriteBatchRows}) {
        auto app = test::FakeApp::create();
        ScopedFixedClock clock(now);
        store_shortcut(app->raw_db(), "stored");
        Batches batches{app->raw_db()};
        const auto result = import_espanso(yaml, "F", batches.runner(), batch_rows);
        ASSERT_TRUE(result) << batch_rows << ": " << result.error();
        EXPECT_EQ(result->imported, 5u) << batch_rows;
        EXPECT_EQ(result->skipped_duplicate, 3u) << batch_rows;
        EXPECT_EQ(result->skipped_dynamic, 1u) << batch_rows;
        EXPECT_EQ(result->warnings, expected_warnings) << batch_rows;
        EXPECT_EQ(stored_rows(app->raw_db()), expected_rows) << batch_rows;
        // Rounds up: eight candidates make 8, 4, 3 and 2 batches for sizes 1, 2, 3 and 7. A
        // dynamic match that used up a place, or an extra empty batch at the end, would change the
        // count.
        EXPECT_EQ(batches.count, static_cast<int>((candidates + batch_rows - 1) / batch_rows)) << batch_rows;
        EXPECT_FALSE(batches.left_a_transaction_open) << batch_rows;
    }
}

// Large snippets end a batch early, so that it stays short whatever the texts weigh.
TEST(EspansoImport, ABatchEndsOnceItHasWrittenItsShareOfText) {
    // Two such texts reach the byte share on their own, which closes the batch well before its
    // limit of rows matters. Five snippets are thus written as 2, 2 and 1.
    const std::string half(store::kWriteBatchBytes / 2, 'x');
    std::string yaml;
    for (int i = 0; i < 5; ++i) yaml += "- {trigger: ':h" + std::to_string(i) + "', replace: '" + half + "'}\n";
    auto app = test::FakeApp::create();
    Batches batches{app->raw_db()};
    const auto result = import_espanso(yaml, "F", batches.runner());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->imported, 5u);
    EXPECT_EQ(batches.count, 3) << "two snippets and their titles fill a batch";
}

// Nothing holds the lock between two batches, so another writer may run there: each shortcut is
// looked up right before its own insert, as when nothing else ran.
TEST(EspansoImport, WritersBetweenBatchesAreSeenByTheRowsAfterThem) {
    auto app = test::FakeApp::create();
    sqlite3* db = app->raw_db();
    Batches batches{db};
    // Acts once, after the batch that wrote ':a'. Later calls return at once, otherwise the second
    // ':a' would be affected by the hook as well.
    batches.between = [db](int after) {
        if (after != 1) return;
        store_shortcut(db, "c");                                              // taken before :c comes
        ASSERT_TRUE(store::execute(db, "DELETE FROM vault_items WHERE shortcut = 'a'"));  // freed before :a comes again
    };
    // A batch size of 1 puts the hook directly after the first record and gives every later record
    // a batch of its own.
    const auto result = import_espanso(
        "- {trigger: ':a', replace: '1'}\n- {trigger: ':b', replace: '2'}\n- {trigger: ':c', replace: '3'}\n"
        "- {trigger: ':a', replace: '4'}\n",
        "F", batches.runner(), 1);
    ASSERT_TRUE(result) << result.error();
    // Both ':a' records are counted along with ':b', although the first one's row has been deleted
    // in the meantime: the count says what was written, not what is still there.
    EXPECT_EQ(result->imported, 3u);
    // Only ':c' is reported. Shortcuts remembered from the start of the run, or from its own
    // inserts, would miss ':c' and wrongly report the second ':a'.
    EXPECT_EQ(result->warnings, (std::vector<std::string>{"Raccourci deja present, ignore: /c"}));
    EXPECT_EQ(rows(db), (std::vector<Row>{{"t", "c", "c"}, {":b", "2", "b"}, {":a", "4", "a"}}));
}

// A failed insert ends the run in any batch; every row before it stays, those of its own batch
// too, and no transaction is left open for the next holder of the lock.
TEST(EspansoImport, AFailedInsertInAnyBatchKeepsEveryRowBeforeIt) {
    const std::string yaml =
        "- {trigger: ':a', replace: ok}\n- {trigger: ':b', replace: ok}\n- {trigger: ':c', replace: ok}\n"
        "- {trigger: ':d', replace: boom}\n- {trigger: ':e', replace: ok}\n";
    // With size 2, ':c' shares its batch with the failing ':d'; with size 3, ':d' opens a new
    // batch; with size 1 each stands alone. This covers a failure in the middle and at the start
    // of a batch.
    for (const size_t batch_rows : {size_t{1}, size_t{2}, size_t{3}, store::kWriteBatchRows}) {
        auto app = test::FakeApp::create();
        ASSERT_TRUE(store::exec_batch(app->raw_db(),
                                      "CREATE TRIGGER refuse BEFORE INSERT ON vault_items WHEN NEW.content = 'boom' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused here'); END;"));
        Batches batches{app->raw_db()};
        const auto result = import_espanso(yaml, "F", batches.runner(), batch_rows);
        EXPECT_EQ(error_of(result), "Insert vault_item: refused here") << batch_rows;
        // The three rows are the same for each size, so a batch that fails on an insert still
        // commits what it wrote before it.
        EXPECT_EQ(rows(app->raw_db()), (std::vector<Row>{{":a", "ok", "a"}, {":b", "ok", "b"}, {":c", "ok", "c"}}))
            << batch_rows;
        // The failing record has index 3, so integer division gives its batch: 4 for size 1, 2 for
        // sizes 2 and 3, and 1 when all records fit into one batch.
        EXPECT_EQ(batches.count, static_cast<int>(3 / batch_rows + 1)) << batch_rows << ": no batch after the failure";
        EXPECT_FALSE(batches.left_a_transaction_open) << batch_rows;
    }
}

// A batch whose commit fails is lost whole; the batches committed before it stay.
TEST(EspansoImport, ACommitThatFailsEndsTheRunAndKeepsTheBatchesBefore) {
    auto app = test::FakeApp::create();
    sqlite3* db = app->raw_db();
    // Held by pointer so that the full disk can begin in the middle of the run and be ended by
    // hand before the checks.
    std::unique_ptr<test::SqliteFullDisk> full;
    Batches batches{db};
    batches.between = [&](int after) {
        // The first batch is committed by the time the hook runs, so the full disk is met from the
        // second batch on.
        if (after == 1) full = std::make_unique<test::SqliteFullDisk>();
    };
    const auto result = import_espanso(
        "- {trigger: ':a', replace: '1'}\n- {trigger: ':b', replace: '2'}\n- {trigger: ':c', replace: '3'}\n"
        "- {trigger: ':d', replace: '4'}\n- {trigger: ':e', replace: '5'}\n",
        "F", batches.runner(), 2);
    // Ends the full disk before the table is read, and above all before the last import, which has
    // to write again.
    full.reset();
    // A failed commit is reported with the same prefix as a failed insert, so callers see one form
    // of message for both.
    EXPECT_EQ(error_of(result), "Insert vault_item: database or disk is full");
    // The second batch counts although it was lost, and the third, which would hold ':e', is never
    // started.
    EXPECT_EQ(batches.count, 2);
    EXPECT_FALSE(batches.left_a_transaction_open);
    // ':c' and ':d' are both gone, unlike after a failed insert, where the earlier rows of the
    // same batch are kept.
    EXPECT_EQ(rows(db), (std::vector<Row>{{":a", "1", "a"}, {":b", "2", "b"}}));
    EXPECT_EQ(store::query_single_value<std::string>(db, "PRAGMA integrity_check").value(), "ok");
    // The same connection must be usable after the failure, and ':c' must not count as a
    // duplicate, since its row was never committed.
    const auto again = import_espanso(db, "- {trigger: ':c', replace: '3'}\n", "F");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->imported, 1u);
}

// The command reads the file without the lock: it refuses a bad one while another holder keeps
// the lock; and a poisoned lock is answered before the file is looked at.
TEST(EspansoImport, TheCommandReadsTheFileOutsideTheLock) {
    struct Case {
        const char* name;
        std::string yaml;
        // For the size, blank and shape cases this is the whole expected text; for the syntax
        // error it is only the prefix.
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {"too large", one_match_file(kEspansoMaxTextBytes + 1), too_large(kEspansoMaxTextBytes + 1)},
        {"blank", " \n ", "YAML Espanso vide"},
        {"not YAML", "matches: [\n", "YAML invalide: "},
        {"neither form", "hello\n", kNoVariant},
    };
    for (const auto& c : cases) {
        auto app = test::FakeApp::create();
        {
            // The guard lives through the whole call, so an answer can come only if the command
            // refuses the text before it needs the lock. It is released at the closing brace,
            // before the rows are counted.
            auto held = app->db().lock();
            ASSERT_TRUE(held);
            const std::string error = test::error_of(test::call(*app, "import_espanso_yaml", {{"yamlContent", c.yaml}}));
            EXPECT_TRUE(error.starts_with(c.error_start)) << c.name << ": " << error;
            // The reader's place in the file stays; its library's name goes.
            EXPECT_EQ(error.find("yaml-cpp"), std::string::npos) << c.name << ": " << error;
            // Applies to the syntax error only. The case of the wrong shape also starts with this
            // prefix, but it lists its full text, which names no line.
            if (c.error_start == "YAML invalide: ") EXPECT_TRUE(error.starts_with("YAML invalide: ligne ")) << error;
        }
        EXPECT_EQ(row_count(app->raw_db()), 0) << c.name;
    }
    // A good file, one with nothing to write and one that cannot be read must all give the same
    // answer. The empty list shows that the lock's state matters even without a row to insert, and
    // the broken text shows that it is looked at before the YAML.
    for (const std::string yaml : {"- {trigger: ':a', replace: x}\n", "[]\n", "matches: [\n"}) {
        auto app = test::FakeApp::create();
        app->db().mark_poisoned();
        EXPECT_EQ(test::error_of(test::call(*app, "import_espanso_yaml", {{"yamlContent", yaml}})),
                  "Database lock poisoned")
            << yaml;
        EXPECT_EQ(row_count(app->raw_db()), 0) << yaml;
    }
}

}  // namespace
}  // namespace brimel::bundle
