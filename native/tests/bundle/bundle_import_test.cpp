// Bundles read back: round trips into a second, empty database, the reading rules with the texts
// the page shows, bad files that must change nothing, and rules and webhooks that arrive off.
#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bundle/bundle_export.hpp"
#include "bundle/bundle_format.hpp"
#include "bundle/bundle_import.hpp"
#include "bundle/zip_archive.hpp"
#include "clipboard/watcher.hpp"
#include "core/follow_ups.hpp"
#include "crypto.hpp"
#include "store/sqlite.hpp"
#include "support/deflated_zeros.hpp"
#include "support/delivery_rows.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"
#include "util/base64.hpp"

namespace brimel::bundle {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The blanks at both ends are part of the password. A later test tries the same words without them
// and expects decryption to fail, so trimming the password in the export or the import would show
// up.
const std::string kPassword = " pass word ";

// Every row of the kinds a bundle carries, as text, in a stable order; snippets without their row
// id, and without the inbox that every database makes for itself.
std::string dump(sqlite3* db) {
    std::string out;
    // A column missing from these lists is not compared, so a new column that bundles carry has to
    // be added here too. The vault items are ordered by title because their id is left out; the
    // titles that fill() writes differ, which keeps the order fixed.
    for (const char* sql : {
             "SELECT id, content, content_type, project_id, source_app, source_url, tags, is_starred, is_secret, "
             "expires_at, summary, created_at FROM clips ORDER BY id",
             "SELECT id, name, color, created_at, updated_at FROM projects WHERE id != 'inbox' ORDER BY id",
             "SELECT title, content, folder, shortcut, type, created_at, updated_at FROM vault_items ORDER BY title",
             "SELECT id, name, pattern, action_type, action_value, is_active FROM rules ORDER BY id",
             "SELECT id, name, url, project_id, content_types, is_active, created_at FROM webhooks ORDER BY id",
         }) {
        auto rows = rows_to_json(db, sql);
        // A query that fails puts its error text in angle brackets where the rows would stand, so
        // dump() can return a plain string and the message appears in the failed comparison.
        out += rows ? to_json_text(SortedJson(*rows)) : "<" + rows.error() + ">";
        out += "\n";
    }
    return out;
}

// The rows are chosen to make losses visible: text outside ASCII, NULL beside set values, a
// starred clip, one with an expiry and one secret clip. The rule is off and the webhook on, so a
// round trip shows the webhook being switched off. The function returns void because ASSERT_TRUE
// needs that; a failure leaves fill() but not the test that called it.
void fill(sqlite3* db) {
    ASSERT_TRUE(store::exec_batch(db, R"(
        INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p1', 'Travail', '#ff0000', 10, 20);
        INSERT INTO clips (id, content, content_type, project_id, source_app, source_url, tags, is_starred,
                           expires_at, summary, created_at)
          VALUES ('c1', 'Bonjour é ✓', 'text', 'p1', 'Firefox', 'https://e.org', '["a","b"]', 1, NULL, 'hi', 100),
                 ('c2', '{"k":1}', 'json', NULL, 'Code', NULL, '[]', 0, 99999999999999, NULL, 200);
        INSERT INTO clips (id, content, content_type, created_at, is_secret) VALUES ('s1', 'hunter2', 'secret', 300, 1);
        INSERT INTO vault_items (title, content, folder, shortcut, type, created_at, updated_at)
          VALUES ('Sig', 'Regards', 'Mail', '/sig', 'text', 1, 2), ('Addr', '1 rue', 'General', NULL, 'text', 3, 4);
        INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) VALUES ('r1', 'Urls', '^http', 'project', 'p1', 0);
        INSERT INTO webhooks (id, name, url, project_id, content_types, is_active, created_at)
          VALUES ('w1', 'Hook', 'http://127.0.0.1:9/', 'p1', '["url"]', 1, 5);
    )"));
}

// Written by libarchive, whose writer takes a name twice (the program's own writer never does).
std::vector<uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    // libarchive writes into this memory and cannot grow it, so the buffer is made large first and
    // cut to size at the end. An archive that does not fit makes a write fail.
    std::vector<uint8_t> out(64 * 1024 * 1024);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // A last block of one byte means no padding after the archive, so the bytes end where the ZIP
    // ends.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK) throw std::runtime_error("open");
    for (const auto& [name, bytes] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size belongs to the entry's header, so it is set before the header is written; the
        // data follows the header.
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        if (archive_write_header(a, e) != ARCHIVE_OK ||
            archive_write_data(a, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(e);
    }
    // Closing writes the ZIP's central directory, so `used` holds the final length only after this
    // call. The resize below depends on that order.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// The checksum is taken over the payload entry as it lies in the archive. For an encrypted bundle
// that is the Base64 ciphertext and not the JSON inside it, so callers pass the sealed text. A
// checksum given by the caller replaces the computed one, which lets a case write it in another
// form.
std::string manifest_text(const std::string& payload_entry, bool encrypted, std::optional<std::string> salt,
                          std::string schema = kBundleSchema, std::optional<std::string> checksum = std::nullopt) {
    BundleManifest m;
    m.schema = std::move(schema);
    m.app_version = "1.5.1";
    m.exported_at = "2025-01-01T00:00:00+00:00";
    m.encrypted = encrypted;
    m.salt = std::move(salt);
    m.checksum_sha256 = checksum.value_or(checksum_hex(payload_entry));
    return to_pretty_json_text(to_json(m));
}

// The smallest payload the tests import: the lists are empty but present. Leaving them out is an
// error, as the case with "{}" shows.
const std::string kEmptyPayload = R"({"clips":[],"projects":[],"vault_items":[],"rules":[],"webhooks":[]})";

// Builds the content of payload.enc by hand: the key comes from password and salt, the JSON is
// encrypted with it and the result is written as Base64. The same salt must go into the manifest,
// or the reader derives another key.
std::string encrypted_entry(const std::string& json, const std::string& password, const std::string& salt) {
    return base64_encode(encrypt_bytes(derive_password_key(password, salt).value(), json).value());
}

// Two separate programs, each with its own database: bundles are made from one and read into the
// other. GoogleTest builds a new fixture for each test, so no rows pass from one test to the next.
class BundleImport : public testing::Test {
protected:
    // The handle is asked for on each call and not kept, so target() follows when a test puts a
    // new program into `to`.
    sqlite3* source() { return from->raw_db(); }
    sqlite3* target() { return to->raw_db(); }
    // No password gives a plain bundle. The export answers Base64 while import_bundle takes bytes,
    // hence the decoding. A failure throws because ASSERT macros cannot be used in a function that
    // returns a value.
    std::vector<uint8_t> export_from_source(std::optional<std::string> password) {
        BundleExportOptions options;
        options.password = std::move(password);
        auto result = export_bundle(source(), options);
        if (!result) throw std::runtime_error(result.error());
        return base64_decode(result->data_base64).value();
    }
    // Success becomes the text "<imported>", so a table of cases can hold good and bad outcomes in
    // one string field and a surprising success is readable in the failure message.
    std::string import_error(const std::vector<uint8_t>& archive, std::optional<std::string> password = std::nullopt) {
        auto result = import_bundle(target(), archive, MergeStrategy::Skip, password);
        return result ? "<imported>" : result.error();
    }

    std::unique_ptr<test::FakeApp> from = test::FakeApp::create();
    std::unique_ptr<test::FakeApp> to = test::FakeApp::create();
};

// The expected content is not written out. It is made by applying to the source the changes an
// import should cause, dumping it and undoing them, then comparing that text with the target's
// dump.
TEST_F(BundleImport, PlainAndEncryptedBundlesCarryEveryTableIntoAnEmptyDatabase) {
    fill(source());
    for (const auto& password : std::vector<std::optional<std::string>>{std::nullopt, kPassword}) {
        SCOPED_TRACE(password.value_or("<plain>"));
        // Each round needs an empty target. With the rows of the plain round still there, the
        // encrypted round would meet known ids under Skip and its counts would not be those of a
        // first import.
        to = test::FakeApp::create();
        auto result = import_bundle(target(), export_from_source(password), MergeStrategy::Skip, password);
        ASSERT_TRUE(result) << result.error();
        // fill() writes three clips and the secret one is not exported, which leaves c1 and c2.
        EXPECT_EQ(result->merged.clips_imported, 2u);
        EXPECT_EQ(result->merged.vault_items_imported, 2u);
        EXPECT_EQ(result->manifest.encrypted, password.has_value());
        // The secret clip stays behind; everything else arrives as it was, rules and webhooks off.
        ASSERT_TRUE(store::execute(source(), "SAVEPOINT keep"));
        // The savepoint lets the source be changed for the comparison and then put back. The
        // second round exports the same source again and needs the secret clip and the active
        // webhook to be there.
        ASSERT_TRUE(store::execute(source(), "DELETE FROM clips WHERE is_secret = 1"));
        ASSERT_TRUE(store::exec_batch(source(), "UPDATE rules SET is_active = 0; UPDATE webhooks SET is_active = 0"));
        const std::string expected = dump(source());
        // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it ends
        // it. Without the release the transaction would stay open into the next round.
        ASSERT_TRUE(store::execute(source(), "ROLLBACK TO keep"));
        ASSERT_TRUE(store::execute(source(), "RELEASE keep"));
        EXPECT_EQ(dump(target()), expected);
    }
}

TEST_F(BundleImport, AWrongOrMissingPasswordWritesNothing) {
    fill(source());
    const auto archive = export_from_source(kPassword);
    const std::string before = dump(target());
    // The words are right and the outer blanks are missing, which must count as a wrong password.
    EXPECT_EQ(import_error(archive, "pass word"), "Decryption failed \u2014 wrong master password or corrupted data");
    EXPECT_EQ(import_error(archive), "Mot de passe requis pour ce bundle chiffre");
    // An empty password is treated like none at all, so it asks for a password and does not try to
    // decrypt.
    EXPECT_EQ(import_error(archive, ""), "Mot de passe requis pour ce bundle chiffre");
    EXPECT_EQ(dump(target()), before);
}

TEST_F(BundleImport, TheReadingRulesAnswerTheirTexts) {
    const std::string salt = generate_salt();
    const std::string sealed = encrypted_entry(kEmptyPayload, kPassword, salt);
    // One character in the middle of the ciphertext is swapped for another letter of the Base64
    // alphabet. The choice between A and B makes sure that it really changes, whatever the random
    // salt and ciphertext put there. The text still decodes as Base64, so the checksum is what has
    // to catch it.
    std::string altered = sealed;
    altered[20] = altered[20] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::optional<std::string> password;
        std::string answer;  // a prefix of the answer, or "<imported>"
    };
    // The manifests carry a matching checksum except where the checksum is the subject, so a case
    // fails on the rule it names and not earlier. Where an entry comes twice, the checksum shows
    // which one counted: with payload.json followed by payload.enc it covers the sealed text, so
    // the import succeeds only if the second is used. The JSON given as ciphertext starts with a
    // brace, which Base64 does not have. The salt outside ASCII is written as two literals because
    // a hex escape would swallow the digits after it.
    const std::vector<Case> cases = {
        {"no manifest", {{"payload.json", kEmptyPayload}}, {}, "manifest.json manquant dans le bundle"},
        {"a manifest in other letter case or a folder is not one",
         {{"Manifest.json", manifest_text(kEmptyPayload, false, {})},
          {"dir/manifest.json", manifest_text(kEmptyPayload, false, {})},
          {"payload.json", kEmptyPayload}},
         {}, "manifest.json manquant dans le bundle"},
        {"no payload", {{"manifest.json", manifest_text(kEmptyPayload, false, {})}}, {}, "payload manquant dans le bundle"},
        {"unreadable manifest", {{"manifest.json", "{"}, {"payload.json", kEmptyPayload}}, {}, "manifest.json invalide: "},
        {"an unreadable manifest fails even when a later one reads",
         {{"manifest.json", "{}"}, {"manifest.json", manifest_text(kEmptyPayload, false, {})}, {"payload.json", kEmptyPayload}},
         {}, "manifest.json invalide: missing field `schema`"},
        {"a later manifest replaces an earlier one",
         {{"manifest.json", manifest_text(kEmptyPayload, false, {}, "old@0")},
          {"manifest.json", manifest_text(kEmptyPayload, false, {})},
          {"payload.json", kEmptyPayload}},
         {}, "<imported>"},
        {"another schema", {{"manifest.json", manifest_text(kEmptyPayload, false, {}, "brimel-bundle@2")}, {"payload.json", kEmptyPayload}},
         {}, "Schema incompatible: brimel-bundle@2"},
        {"a schema with a blank", {{"manifest.json", manifest_text(kEmptyPayload, false, {}, "brimel-bundle@1 ")}, {"payload.json", kEmptyPayload}},
         {}, "Schema incompatible: brimel-bundle@1 "},
        {"checksum in capitals",
         {{"manifest.json", manifest_text(kEmptyPayload, false, {}, kBundleSchema,
                                          [] { std::string c = checksum_hex(kEmptyPayload); for (auto& ch : c) ch = static_cast<char>(std::toupper(ch)); return c; }())},
          {"payload.json", kEmptyPayload}},
         {}, "Checksum SHA256 invalide (bundle corrompu ou altere)"},
        {"one character of payload.enc changed fails the checksum, not the decryption",
         {{"manifest.json", manifest_text(sealed, true, salt)}, {"payload.enc", altered}}, kPassword,
         "Checksum SHA256 invalide (bundle corrompu ou altere)"},
        {"payload.enc under encrypted false is read as encrypted",
         {{"manifest.json", manifest_text(sealed, false, salt)}, {"payload.enc", sealed}}, {},
         "Mot de passe requis pour ce bundle chiffre"},
        {"the same, with the password", {{"manifest.json", manifest_text(sealed, false, salt)}, {"payload.enc", sealed}},
         kPassword, "<imported>"},
        {"payload.json under encrypted true is ciphertext",
         {{"manifest.json", manifest_text(kEmptyPayload, true, salt)}, {"payload.json", kEmptyPayload}}, kPassword,
         "Invalid base64 ciphertext"},
        {"no salt", {{"manifest.json", manifest_text(sealed, true, {})}, {"payload.enc", sealed}}, kPassword,
         "Salt manquant dans manifest"},
        {"a salt of odd length", {{"manifest.json", manifest_text(sealed, true, "abc")}, {"payload.enc", sealed}}, kPassword,
         "Salt invalide dans manifest"},
        {"a salt outside ASCII", {{"manifest.json", manifest_text(sealed, true, "\xc3\xa9" "00")}, {"payload.enc", sealed}},
         kPassword, "Salt invalide dans manifest"},
        {"payload.json then payload.enc: the last one counts",
         {{"manifest.json", manifest_text(sealed, false, salt)}, {"payload.json", kEmptyPayload}, {"payload.enc", sealed}},
         kPassword, "<imported>"},
        {"plain payload not UTF-8",
         {{"manifest.json", manifest_text("\xff", false, {})}, {"payload.json", "\xff"}}, {}, "payload.json UTF-8 invalide"},
        {"encrypted payload not UTF-8",
         {{"manifest.json", manifest_text("\xff", true, salt)}, {"payload.enc", "\xff"}}, kPassword,
         "payload.enc doit etre UTF-8 base64"},
        {"payload not JSON", {{"manifest.json", manifest_text("[", false, {})}, {"payload.json", "["}}, {}, "Payload JSON invalide: "},
        {"payload without its lists", {{"manifest.json", manifest_text("{}", false, {})}, {"payload.json", "{}"}}, {},
         "Payload JSON invalide: missing field `clips`"},
        {"a password for a plain bundle is not used",
         {{"manifest.json", manifest_text(kEmptyPayload, false, {})}, {"payload.json", kEmptyPayload}}, "anything", "<imported>"},
    };
    // The cases share one target. That is harmless because the payloads that import are empty, so
    // their order does not matter. The comparison is by prefix since some answers end in the JSON
    // reader's own words.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(import_error(zip_of(c.entries), c.password), StartsWith(c.answer));
    }
    // An archive of no entry at all is a ZIP file without a manifest.
    std::vector<uint8_t> empty_archive = {'P', 'K', 5, 6};
    // The end record of a ZIP is 22 bytes: the four of its signature and 18 more, here zero, which
    // say no entries and no comment.
    empty_archive.resize(22, 0);
    EXPECT_EQ(import_error(empty_archive), "manifest.json manquant dans le bundle");
}

// The target is filled first, so that "nothing changed" is checked against real rows and not
// against an empty database. The dump is compared once, after the last bad file.
TEST_F(BundleImport, BadFilesAnswerAnErrorAndChangeNothing) {
    fill(target());
    const std::string before = dump(target());
    // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> random(4096);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    const auto good = export_from_source(std::nullopt);
    // The first half of a good archive lacks the central directory, which a ZIP keeps at its end.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::pair<std::string, std::string>> many;
    // Ten times the limit of 10000 entries, with one byte in each, so the number of entries is
    // what is refused and not their size.
    for (int i = 0; i < 100'000; ++i) many.emplace_back("e" + std::to_string(i), "x");
    // 74 arrays inside one another, with the manifest's object around them, go past the limit of
    // 64 levels. The brackets are balanced, so the text is valid JSON and depth is the only reason
    // to refuse it.
    const std::string deep = std::string(74, '[') + std::string(74, ']');
    const std::string deep_manifest = "{\"x\":" + deep + "}";
    struct Case {
        std::string what;
        std::vector<uint8_t> archive;
        std::string answer;  // its start
    };
    for (const auto& c : std::vector<Case>{
             {"random bytes", random, "ZIP invalide: "},
             {"truncated", truncated, "ZIP invalide: "},
             {"empty", {}, "ZIP invalide: "},
             {"100,000 tiny entries", zip_of(many), "ZIP invalide: plus de 10000 entrees"},
             {"2 GB of zeros in a small file", test::zip_of_zeros({{"manifest.json", uint64_t{2} << 30}}),
              "ZIP invalide: une entree depasse 64 Mio"},
             {"a manifest 10 levels too deep", zip_of({{"manifest.json", deep_manifest}, {"payload.json", kEmptyPayload}}),
              "manifest.json invalide: nesting deeper than 64 levels"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(import_error(c.archive), StartsWith(c.answer));
    }
    EXPECT_EQ(dump(target()), before);
}

TEST_F(BundleImport, AnExportedBundleIsAZipThatPythonReads) {
    fill(source());
    const auto archive = export_from_source(kPassword);
    const std::string path = from->dir().string() + "/out.brimel";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // programs started below then find the whole file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), static_cast<long>(archive.size()));
    // testzip() reads the entries and checks their CRC; None means no bad one. The name list also
    // fixes the order, manifest before payload. The last assertion wants deflated entries without
    // extra fields. A failed assertion ends Python with a status other than 0, which the test
    // sees.
    const std::string check =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; assert z.namelist() == ['manifest.json', 'payload.enc'], z.namelist(); "
        "assert all(i.compress_type == zipfile.ZIP_DEFLATED and i.extra == b'' for i in z.infolist())\" " + path;
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Python is required for this test, while unzip is tried only where the shell finds it.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("unzip -tq " + path + " >/dev/null").c_str()), 0);
}

// The first half calls the command on a healthy database. The second half repeats some calls with
// the lock poisoned, and the error that comes back tells how far the command got.
TEST(BundleCommands, ArgumentsAreCheckedBeforeTheLockAndAnswerTheirTexts) {
    auto app = test::FakeApp::create();
    const std::string good = base64_encode(zip_of({{"manifest.json", manifest_text(kEmptyPayload, false, {})},
                                                   {"payload.json", kEmptyPayload}}));
    auto import = [&](const std::string& data, const std::string& strategy) {
        return test::error_of(test::call(*app, "import_brimel_bundle",
                                         {{"dataBase64", data}, {"mergeStrategy", strategy}, {"password", nullptr}}));
    };
    // One character less leaves a length that is not a multiple of four.
    EXPECT_EQ(import(good.substr(0, good.size() - 1), "skip"), "Bundle base64 invalide");
    EXPECT_EQ(import("not base64!", "skip"), "Bundle base64 invalide");
    // Strategy names are matched exactly: a capital, a trailing blank or an empty text is unknown,
    // and the answer repeats the text as it was given.
    for (const char* strategy : {"Skip", "skip ", "merge", ""})
        EXPECT_EQ(import(good, strategy), std::string("Strategie merge inconnue: ") + strategy);
    // Blanks around the Base64 are accepted, including the em space U+2003. error_of() gives a
    // successful answer as "<answered ...", so success can be checked through the same helper.
    EXPECT_THAT(import(" \n" + good + "\u2003\n", "newer"), StartsWith("<answered {\"clipsImported\":0,"));

    app->db().mark_poisoned();
    // "AAAA" is valid Base64 for three bytes that are no ZIP. The answer about the strategy shows
    // that it was checked before the archive was opened and before the lock was taken.
    EXPECT_EQ(import("AAAA", "Skip"), "Strategie merge inconnue: Skip");
    EXPECT_EQ(import(good, "skip"), "poisoned lock: another task failed inside");
    EXPECT_EQ(test::error_of(test::call(*app, "export_brimel_bundle",
                                        {{"includeProjects", true}, {"includeVault", true}, {"includeRules", true},
                                         {"includeWebhooks", true}, {"password", nullptr}})),
              "poisoned lock: another task failed inside");
}

// A plain bundle of `payload`, as anyone can make one, in the command's Base64.
std::string plain_bundle_base64(const std::string& payload) {
    return base64_encode(zip_of({{"manifest.json", manifest_text(payload, false, {})}, {"payload.json", payload}}));
}

// Goes through the command and not import_bundle(), so the tests below see the JSON answer a page
// would get, with its counts.
Result<std::string> import_command(AppHandle& app, const std::string& payload, const std::string& strategy) {
    return test::call(app, "import_brimel_bundle",
                      {{"dataBase64", plain_bundle_base64(payload)}, {"mergeStrategy", strategy}, {"password", nullptr}});
}

// Column 0 of every row, as text.
std::vector<std::string> lines(sqlite3* db, const std::string& sql) {
    // One column per row is enough because the queries below join several columns with "|" in SQL.
    return store::query_list<std::string>(db, sql, {}, [](const store::Statement& s) { return s.text(0); }).value();
}

// Stored and incoming rows of the same id have opposite switches: "on" arrives as 0 and "off" as
// 1. A switch copied from the bundle would therefore show at once. The "new" rows arrive as 1 and
// must be stored as 0.
TEST(ImportedAutomations, NewRulesAndWebhooksArriveOffAndAnUpdatedOneKeepsItsOwnSwitch) {
    const std::string payload = R"({"clips": [], "projects": [], "vault_items": [],
        "rules": [
          {"id": "r-new", "name": "Theirs", "pattern": ".", "action_type": "webhook",
           "action_value": "http://127.0.0.1:9/rule", "is_active": 1},
          {"id": "r-on", "name": "Theirs", "pattern": "^x", "action_type": "project", "action_value": "inbox",
           "is_active": 0},
          {"id": "r-off", "name": "Theirs", "pattern": "^x", "action_type": "project", "action_value": "inbox",
           "is_active": 1}],
        "webhooks": [
          {"id": "w-new", "name": "Theirs", "url": "http://127.0.0.1:9/hook", "content_types": "[\"secret\"]",
           "is_active": 1, "created_at": 1},
          {"id": "w-on", "name": "Theirs", "url": "https://mine.example", "is_active": 0},
          {"id": "w-off", "name": "Theirs", "url": "https://mine.example", "is_active": 1}]})";
    struct Case {
        const char* strategy;
        uint64_t imported;  // of each kind
        std::vector<std::string> stored;  // id|name|is_active, for rules and then webhooks alike
    };
    // Skip takes just the unknown id of each kind, so it counts 1 and leaves both names at "Mine".
    // Replace and newer take three and rename the known rows, but keep their switches. Newer does
    // so even though the bundle gives the known webhooks no created_at.
    for (const auto& c : std::vector<Case>{
             {"skip", 1, {"new|Theirs|0", "off|Mine|0", "on|Mine|1"}},
             {"replace", 3, {"new|Theirs|0", "off|Theirs|0", "on|Theirs|1"}},
             {"newer", 3, {"new|Theirs|0", "off|Theirs|0", "on|Theirs|1"}},
         }) {
        SCOPED_TRACE(c.strategy);
        auto app = test::FakeApp::create();
        sqlite3* db = app->raw_db();
        // Pattern, action, address and content types match the bundle's rows, with the bundle's
        // missing content types standing for the empty list here. A difference in one of them
        // could switch the row off and spoil the counts of 0 below.
        ASSERT_TRUE(store::exec_batch(db, R"(
            INSERT INTO rules (id, name, pattern, action_type, action_value, is_active)
              VALUES ('r-on', 'Mine', '^x', 'project', 'inbox', 1), ('r-off', 'Mine', '^x', 'project', 'inbox', 0);
            INSERT INTO webhooks (id, name, url, content_types, is_active, created_at)
              VALUES ('w-on', 'Mine', 'https://mine.example', '[]', 1, 1),
                     ('w-off', 'Mine', 'https://mine.example', '[]', 0, 1);)"));

        const auto answer = import_command(*app, payload, c.strategy);
        ASSERT_TRUE(answer) << answer.error();
        const auto report = OrderedJson::parse(*answer);
        EXPECT_EQ(report["rulesImported"], c.imported);
        EXPECT_EQ(report["webhooksImported"], c.imported);
        EXPECT_EQ(report["rulesDisabled"], 0);  // only the names changed
        EXPECT_EQ(report["webhooksDisabled"], 0);
        // SQLite counts characters from 1, so substr(id, 3) drops the two-character prefix:
        // "r-new" and "w-new" both become "new". That lets one expected list serve both tables.
        EXPECT_EQ(lines(db, "SELECT substr(id, 3) || '|' || name || '|' || is_active FROM rules ORDER BY id"), c.stored);
        EXPECT_EQ(lines(db, "SELECT substr(id, 3) || '|' || name || '|' || is_active FROM webhooks ORDER BY id"),
                  c.stored);
    }
}

// The program's own follow-ups for a copy, without the AI tasks (they would call out).
class DeliveriesOnly : public ProgramFollowUps {
public:
    // The overrides do nothing; follow-ups not named here still run as in the program, which the
    // delivery tests rely on.
    void classify_clip(AppHandle&, const std::string&, const std::string&, const std::string&) override {}
    void summarize_clip(AppHandle&, const std::string&, const std::string&) override {}
    void ocr_image_clip(AppHandle&, const std::string&, const std::string&) override {}
};

TEST(ImportedAutomations, CopiesAfterTheImportAreNotPostedToTheBundlesAddresses) {
    // Declared before the program so that it is destroyed after it, and the addresses stay
    // reachable as long as the program can send.
    test::ScriptedHttpServer receiver;
    auto app = test::FakeApp::create();
    app->set_follow_ups(std::make_shared<DeliveriesOnly>());
    sqlite3* db = app->raw_db();
    // The raw string is closed and reopened around each address because the server's URL is known
    // only at run time.
    const std::string payload = R"({"clips": [], "projects": [], "vault_items": [],
        "rules": [{"id": "r", "name": "Everything", "pattern": ".", "action_type": "webhook",
                   "action_value": ")" + receiver.url("/rule") + R"(", "is_active": 1}],
        "webhooks": [
          {"id": "w-secret", "url": ")" + receiver.url("/secrets") + R"(", "content_types": "[\"secret\"]", "is_active": 1},
          {"id": "w-all", "url": ")" + receiver.url("/all") + R"(", "content_types": "[]", "is_active": 1}]})";
    ASSERT_TRUE(import_command(*app, payload, "replace"));
    // The user's own webhook, switched on in the program, shows that the copies were fanned out.
    test::add_webhook_row(db, "mine", receiver.url("/mine"), std::string(R"(["text","secret"])"));

    clipboard::WatcherState state;
    // Two copies, one shaped like an access token and one ordinary. The user's webhook takes both
    // "text" and "secret", so it should get one request for each. The same state goes through both
    // passes, as in a running watcher.
    for (const std::string text : {"token: ghp_" + std::string(36, 'a'), std::string("an ordinary note")}) {
        app->fake_clipboard().put_text(text);
        clipboard::watch_pass(*app, state);
    }
    // Waiting for two requests shows that the deliveries work at all. The shutdown then lets the
    // remaining work end, so an unwanted request would already be in the list when it is read.
    ASSERT_TRUE(receiver.wait_for_requests(2));
    app->runtime().shutdown();  // every rules pass and first attempt has ended

    std::vector<std::string> paths;
    for (const auto& request : receiver.requests()) paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/mine", "/mine"}));
    // The table is checked as well as the requests: a delivery queued for an imported webhook but
    // not yet sent would appear here.
    EXPECT_EQ(lines(db, "SELECT url FROM webhook_deliveries ORDER BY rowid"),
              (std::vector<std::string>{receiver.url("/mine"), receiver.url("/mine")}));
}

// An imported update may change what a row does, but then it must not stay on without the user.
// Renaming alone keeps the switch. Both strategies that update rows are tried.
TEST(ImportedAutomations, AnUpdateThatRepointsSwitchedOnRowsSwitchesThemOffAndTheAnswerCountsThem) {
    for (const char* strategy : {"replace", "newer"}) {
        SCOPED_TRACE(strategy);
        test::ScriptedHttpServer receiver;
        auto app = test::FakeApp::create();
        app->set_follow_ups(std::make_shared<DeliveriesOnly>());
        sqlite3* db = app->raw_db();
        // A pack's first version, switched on by the user; "mine" stays as it was.
        ASSERT_TRUE(store::exec_batch(db, R"(
            INSERT INTO rules (id, name, pattern, action_type, action_value, is_active)
              VALUES ('pack-rule', 'Pack', '^never$', 'project', 'inbox', 1);)"));
        test::add_webhook_row(db, "pack-hook", receiver.url("/pack"), std::string(R"(["url"])"));
        test::add_webhook_row(db, "mine", receiver.url("/mine"), std::string(R"(["text","secret"])"));

        // The pack's rule gets a wider pattern and an action that posts, and its webhook a new
        // address and other content types, so both must go off. "mine" keeps its address and types
        // and differs in name and creation time, so it must stay on.
        const std::string update = R"({"clips": [], "projects": [], "vault_items": [],
            "rules": [{"id": "pack-rule", "name": "Pack", "pattern": ".*", "action_type": "webhook",
                       "action_value": ")" + receiver.url("/rule") + R"(", "is_active": 1}],
            "webhooks": [
              {"id": "pack-hook", "name": "Pack 2", "url": ")" + receiver.url("/theirs") + R"(",
               "content_types": "[\"secret\"]", "is_active": 1, "created_at": 1},
              {"id": "mine", "name": "Renamed", "url": ")" + receiver.url("/mine") + R"(",
               "content_types": "[\"text\",\"secret\"]", "is_active": 1, "created_at": 0}]})";
        const auto answer = import_command(*app, update, strategy);
        ASSERT_TRUE(answer) << answer.error();
        const auto report = OrderedJson::parse(*answer);
        // Two webhooks are updated but one is switched off: the imported count includes rows whose
        // switch was kept.
        EXPECT_EQ(report["rulesImported"], 1);
        EXPECT_EQ(report["rulesDisabled"], 1);
        EXPECT_EQ(report["webhooksImported"], 2);
        EXPECT_EQ(report["webhooksDisabled"], 1);
        EXPECT_EQ(lines(db, "SELECT id || '|' || name || '|' || is_active FROM webhooks ORDER BY id"),
                  (std::vector<std::string>{"mine|Renamed|1", "pack-hook|Pack 2|0"}));

        clipboard::WatcherState state;
        // A single copy is enough. With the pack's rule or webhook still on, "/rule" or "/theirs"
        // could appear beside "/mine" in the exact list below.
        app->fake_clipboard().put_text("token: ghp_" + std::string(36, 'a'));
        clipboard::watch_pass(*app, state);
        ASSERT_TRUE(receiver.wait_for_requests(1));
        app->runtime().shutdown();  // every rules pass and first attempt has ended

        std::vector<std::string> paths;
        for (const auto& request : receiver.requests()) paths.push_back(request.path);
        EXPECT_EQ(paths, std::vector<std::string>{"/mine"});
    }
}

// Checks the shape of the answer that the page reads, then what changes between two exports of the
// same data, and last what an empty password does.
TEST(BundleCommands, TheExportAnswersTheArchiveItsNameAndItsManifest) {
    auto app = test::FakeApp::create();
    auto answer = test::call(*app, "export_brimel_bundle",
                             {{"includeProjects", false}, {"includeVault", false}, {"includeRules", false},
                              {"includeWebhooks", false}, {"password", " "}});
    ASSERT_TRUE(answer) << answer.error();
    const auto j = OrderedJson::parse(*answer);
    std::vector<std::string> keys;
    // The keys come out in the order of the text, so this comparison fixes their order as well as
    // their names.
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"filename", "dataBase64", "manifest"}));
    EXPECT_THAT(j["filename"].get<std::string>(), testing::MatchesRegex(R"(brimel-[0-9]{8}-[0-9]{6}\.brimel)"));
    EXPECT_EQ(j["manifest"]["encrypted"], true);  // one space is a password
    EXPECT_EQ(j["manifest"]["salt"].get<std::string>().size(), 32u);
    EXPECT_THAT(j["manifest"]["exportedAt"].get<std::string>(), testing::EndsWith("+00:00"));
    // The kinds that were left out still have an entry, with a count of 0.
    EXPECT_EQ(j["manifest"]["counts"], OrderedJson::parse(R"({"clips":0,"projects":0,"vaultItems":0,"rules":0,"webhooks":0})"));
    EXPECT_EQ(j["manifest"]["excluded"], OrderedJson::parse(R"(["credentials","secret_clips","sensitive_settings"])"));

    // The same data twice gives another salt, ciphertext and checksum.
    auto again = test::call(*app, "export_brimel_bundle",
                            {{"includeProjects", false}, {"includeVault", false}, {"includeRules", false},
                             {"includeWebhooks", false}, {"password", " "}});
    const auto k = OrderedJson::parse(*again);
    // The salt is part of the key, and the checksum covers the ciphertext, so a new salt changes
    // both. Equal values would mean that a salt was used twice.
    EXPECT_NE(k["manifest"]["salt"], j["manifest"]["salt"]);
    EXPECT_NE(k["manifest"]["checksumSha256"], j["manifest"]["checksumSha256"]);
    auto plain = test::call(*app, "export_brimel_bundle",
                            {{"includeProjects", true}, {"includeVault", true}, {"includeRules", true},
                             {"includeWebhooks", true}, {"password", ""}});
    // An empty password means a plain bundle, as on import, and its manifest has no salt field at
    // all, not one that is null.
    EXPECT_EQ(OrderedJson::parse(*plain)["manifest"].contains("salt"), false);
}

}  // namespace
}  // namespace brimel::bundle
