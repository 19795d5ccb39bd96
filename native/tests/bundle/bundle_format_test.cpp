// The bundle file's own texts: the manifest's exact bytes, the strict reading of manifest and
// payload, the export time and the file name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bundle/bundle_format.hpp"

namespace brimel::bundle {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;

// Checks the bundle texts in both directions: structs written as JSON, and JSON texts read back or
// refused with a reason. This sample feeds the writing test and the round trip, its counts being 3
// clips, 1 project, 2 vault items, 0 rules and 4 webhooks. The refusal tests mostly start from a
// valid text and change one thing with with(), so that each error has a single cause. The last
// tests fix the form of the export time, the file name and the checksum.
BundleManifest sample_manifest() {
    BundleManifest m;
    m.schema = "brimel-bundle@1";
    m.app_version = "1.5.1";
    m.exported_at = "2025-03-14T09:30:05.123+00:00";
    m.encrypted = true;
    m.salt = "00112233445566778899aabbccddeeff";
    m.checksum_sha256 = std::string(64, 'a');
    m.counts = {3, 1, 2, 0, 4};
    m.excluded = {"credentials", "secret_clips", "sensitive_settings"};
    return m;
}

// It has no `salt` key and still counts as valid, as that key is optional. The spacing matters:
// with() searches for exact pieces of this text.
const std::string kValid =
    R"({"schema":"brimel-bundle@1","appVersion":"1.5.1","exportedAt":"x","encrypted":false,)"
    R"("checksumSha256":"c","counts":{"clips":1,"projects":0,"vaultItems":0,"rules":0,"webhooks":0},"excluded":[]})";

// Replaces the first match only. A missing piece throws, because a test would otherwise go on with
// the unchanged, valid text and check nothing of what it names.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

TEST(BundleFormat, TheManifestIsWrittenInItsKeyOrderWithTwoSpaces) {
    EXPECT_EQ(to_pretty_json_text(to_json(sample_manifest())), R"({
  "schema": "brimel-bundle@1",
  "appVersion": "1.5.1",
  "exportedAt": "2025-03-14T09:30:05.123+00:00",
  "encrypted": true,
  "salt": "00112233445566778899aabbccddeeff",
  "checksumSha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  "counts": {
    "clips": 3,
    "projects": 1,
    "vaultItems": 2,
    "rules": 0,
    "webhooks": 4
  },
  "excluded": [
    "credentials",
    "secret_clips",
    "sensitive_settings"
  ]
})");
    BundleManifest plain = sample_manifest();
    plain.encrypted = false;
    // Without a value the key is left out altogether instead of being written as null.
    plain.salt.reset();
    EXPECT_THAT(to_json_text(to_json(plain)), Not(HasSubstr("salt")));
}

TEST(BundleFormat, TheManifestReadsBackAndAcceptsKeysInAnyOrder) {
    const BundleManifest m = sample_manifest();
    auto read = parse_bundle_manifest(to_pretty_json_text(to_json(m)));
    ASSERT_TRUE(read) << read.error();
    // Comparing the written forms covers every field that the manifest writes, without an equality
    // operator on the struct.
    EXPECT_EQ(to_json_text(to_json(*read)), to_json_text(to_json(m)));

    // The unknown key `extra` is skipped together with its nested value. A `salt` of null reads
    // the same as an absent one, even with `encrypted` true.
    auto reordered = parse_bundle_manifest(
        R"({"excluded":[],"extra":{"deep":[1]},"counts":{"webhooks":0,"rules":0,"vaultItems":0,"projects":0,"clips":9},)"
        R"("checksumSha256":"c","salt":null,"encrypted":true,"exportedAt":"x","appVersion":"9","schema":"s"})");
    ASSERT_TRUE(reordered) << reordered.error();
    EXPECT_EQ(reordered->counts.clips, 9u);
    EXPECT_EQ(reordered->salt, std::nullopt);
}

TEST(BundleFormat, AManifestIsRefusedForAMissingRepeatedOrMistypedKnownKey) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::string counts = R"("counts":{"clips":1,"projects":0,"vaultItems":0,"rules":0,"webhooks":0})";
    // Each reason is a fragment of the message, enough to show which key was at fault. A repeated
    // known key is refused rather than letting the last one win, inside `counts` as well. Counts
    // must be whole and not negative, so -1 and 1.5 both fail. Renaming `webhooks` to `hooks` is
    // reported as a missing field, since the new name is merely unknown.
    for (const auto& c : std::vector<Case>{
             {with(kValid, R"("schema":"brimel-bundle@1",)", ""), "missing field `schema`"},
             {with(kValid, R"("excluded":[])", R"("excluded":["a",1])"), "excluded"},
             {with(kValid, R"("encrypted":false)", R"("encrypted":"false")"), "`encrypted`"},
             {with(kValid, R"("schema":"brimel-bundle@1")", R"("schema":"a","schema":"brimel-bundle@1")"),
              "duplicate field `schema`"},
             {with(kValid, R"("rules":0)", R"("rules":0,"rules":1)"), "duplicate field `rules`"},
             {with(kValid, R"("clips":1)", R"("clips":-1)"), "`clips`"},
             {with(kValid, R"("clips":1)", R"("clips":1.5)"), "`clips`"},
             {with(kValid, R"("webhooks":0)", R"("hooks":0)"), "missing field `webhooks`"},
             {with(kValid, counts, R"("counts":[])"), "`counts`"},
             {with(kValid, R"("encrypted":false)", R"("encrypted":false,"salt":5)"), "`salt`"},
             {"[]", "expected a JSON object"},
             {"{", "parse error"},
             {"", "parse error"},
         }) {
        auto read = parse_bundle_manifest(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_THAT(read.error(), HasSubstr(c.reason)) << c.text;
    }
    // A repeated key that the manifest does not know is no fault.
    EXPECT_TRUE(parse_bundle_manifest(with(kValid, R"("schema")", R"("x":1,"x":2,"schema")")));
}

TEST(BundleFormat, JsonDeeperThanTheLimitIsRefusedWithoutBuildingIt) {
    // Ten levels past the limit, placed under a key the manifest does not know: the limit holds
    // for ignored values too.
    const int depth = kMaxBundleJsonDepth + 10;
    const std::string deep = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    auto manifest = parse_bundle_manifest(with(kValid, R"("excluded":[])", R"("extra":)" + deep + R"(,"excluded":[])"));
    ASSERT_FALSE(manifest);
    EXPECT_THAT(manifest.error(), HasSubstr("nesting deeper than 64 levels"));
    // A reader that recursed into each bracket could run out of stack here. The text is also
    // unfinished, so the test asks only for a refusal, not for a certain message.
    const std::string million(1'000'000, '[');
    EXPECT_FALSE(parse_bundle_payload(million));
}

TEST(BundleFormat, ThePayloadNeedsItsFiveListsOnceEachAndKeepsAnyElements) {
    // Only the five lists themselves are checked, not their elements: a number, a string and null
    // all pass. The key is `vault_items` here but `vaultItems` in the counts of the manifest.
    // `more` is accepted on reading and is gone when the payload is written again.
    const std::string valid = R"({"clips":[1,"x",{"id":"a"}],"projects":[],"vault_items":[null],"rules":[],"webhooks":[],"more":7})";
    auto read = parse_bundle_payload(valid);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->clips.size(), 3u);
    EXPECT_EQ(read->vault_items.size(), 1u);
    EXPECT_EQ(payload_json_text(*read),
              R"({"clips":[1,"x",{"id":"a"}],"projects":[],"vault_items":[null],"rules":[],"webhooks":[]})");

    for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
             {with(valid, R"("rules":[],)", ""), "missing field `rules`"},
             {with(valid, R"("rules":[])", R"("rules":{})"), "`rules`"},
             {with(valid, R"("rules":[])", R"("rules":[],"rules":[])"), "duplicate field `rules`"},
             {"null", "expected a JSON object"},
         }) {
        auto refused = parse_bundle_payload(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_THAT(refused.error(), HasSubstr(reason)) << text;
    }
}

TEST(BundleFormat, TheExportTimeWritesOnlyTheFractionItNeeds) {
    // A time in whole seconds, which is written without a decimal point. Otherwise the fraction
    // has 3, 6 or 9 digits, the shortest of these that loses nothing: 123456700 ns would need
    // seven digits and so gets nine, and 1 ns is filled up with leading zeros.
    const auto base = sys_days{2025y / 3 / 14} + 9h + 30min + 5s;
    EXPECT_EQ(rfc3339_utc(base), "2025-03-14T09:30:05+00:00");
    EXPECT_EQ(rfc3339_utc(base + 123ms), "2025-03-14T09:30:05.123+00:00");
    EXPECT_EQ(rfc3339_utc(base + 123456us), "2025-03-14T09:30:05.123456+00:00");
    EXPECT_EQ(rfc3339_utc(base + 123456700ns), "2025-03-14T09:30:05.123456700+00:00");
    EXPECT_EQ(rfc3339_utc(base + 1ns), "2025-03-14T09:30:05.000000001+00:00");
    // The file name cuts the fraction off and does not round: 5.999 seconds still gives 05. Each
    // part is padded to a fixed width, so names sort by time.
    EXPECT_EQ(bundle_filename(base + 999ms), "brimel-20250314-093005.brimel");
    EXPECT_EQ(bundle_filename(sys_days{2001y / 1 / 2} + 3h + 4min + 5s), "brimel-20010102-030405.brimel");
}

TEST(BundleFormat, TheChecksumIsLowerCaseHexOfTheBytes) {
    EXPECT_EQ(checksum_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // SHA-256 gives 32 bytes, so the text is always 64 characters long. Small bytes keep their
    // leading zero, as the 01 in "8f01cfea" shows.
    EXPECT_EQ(checksum_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace brimel::bundle
