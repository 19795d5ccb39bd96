/*
 * Checks that release manifests and version texts are parsed or refused as expected, and that
 * versions compare in the right order. The manifest tests hand JSON text to parse_release_manifest
 * and look either at the filled-in result or at a piece of the error; the version tests do the
 * same with parse_release_version and then compare neighbouring results. Most cases sit in tables
 * whose loops put the current input in a SCOPED_TRACE, so a failure shows which row caused it. The
 * tests share just two constants, a signature text and its Base64 form, and can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/minisign_signer.hpp"
#include "updater/release_manifest.hpp"

namespace brimel::updater {
namespace {

using test::base64_of;
using ::testing::HasSubstr;

const std::string kSig = "untrusted comment: x\nRUQ=\ntrusted comment: y\nZg==\n";
// Must stay below kSig: constants in one source file are initialised from top to bottom, and this
// one is computed from the other.
const std::string kSig64 = base64_of(kSig);

TEST(ReleaseManifest, GoodManifests) {
    // The unknown "extra" member must not make the parse fail, so a manifest may carry fields this
    // program does not know.
    auto full = parse_release_manifest(R"({"version": "1.6.0", "notes": "Faster search", "pub_date": "2024-06-10T08:00:00Z",
        "platforms": {"linux-x86_64": {"url": "https://dl.example/brimel-1.6.0", "signature": ")" +
                                       kSig64 + R"("},
                      "linux-aarch64": {"url": "https://dl.example/brimel-1.6.0-arm", "signature": ""}},
        "extra": {"ignored": true}})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->version, "1.6.0");
    EXPECT_EQ(full->parsed_version, (ReleaseVersion{1, 6, 0, {}}));
    EXPECT_EQ(full->notes, "Faster search");
    EXPECT_EQ(full->pub_date, "2024-06-10T08:00:00Z");
    ASSERT_EQ(full->platforms.size(), 2u);
    EXPECT_EQ(full->platforms.at("linux-x86_64").url, "https://dl.example/brimel-1.6.0");
    EXPECT_EQ(full->platforms.at("linux-x86_64").signature, kSig) << "the signature file's text, decoded";
    // An empty signature is accepted here and stays empty, whereas a missing one is an error in
    // the table of bad manifests.
    EXPECT_EQ(full->platforms.at("linux-aarch64").signature, "");

    // A null "notes" and an absent "pub_date" both end as nullopt. "platforms" may be empty, but
    // it may not be left out.
    auto minimal = parse_release_manifest(R"({"version": "2.0.0-rc.1", "notes": null, "platforms": {}})");
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_EQ(minimal->notes, std::nullopt);
    EXPECT_EQ(minimal->pub_date, std::nullopt);
    EXPECT_TRUE(minimal->platforms.empty());
}

TEST(ReleaseManifest, BadManifestsTable) {
    // A well-formed signature member for the rows about "url", so that the address is the one
    // thing wrong in them.
    const std::string entry_sig = "\"signature\": \"" + kSig64 + "\"";
    struct Case {
        std::string json;
        const char* error;
    };
    // Each row breaks one thing and expects a fragment of the message. In the last row "%%" has
    // characters outside the Base64 alphabet.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        {"{\"version\": \"1.6.0\",", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"platforms": {}})", "the manifest has no \"version\""},
        {R"({"version": 160, "platforms": {}})", "\"version\" is not a text"},
        {R"({"version": "1.6", "platforms": {}})", "invalid version \"1.6\""},
        {R"({"version": "1.6.0", "notes": 3, "platforms": {}})", "\"notes\" is not a text"},
        {R"({"version": "1.6.0", "pub_date": false, "platforms": {}})", "\"pub_date\" is not a text"},
        {R"({"version": "1.6.0"})", "no \"platforms\""},
        {R"({"version": "1.6.0", "platforms": []})", "\"platforms\" is not an object"},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": "https://x"}})", "platform \"linux-x86_64\" is not an object"},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": {)" + entry_sig + "}}}", "has no \"url\""},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": {"url": 1, )" + entry_sig + "}}}", "\"url\" is not a text"},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": {"url": "", )" + entry_sig + "}}}", "empty \"url\""},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})", "has no \"signature\""},
        {R"({"version": "1.6.0", "platforms": {"linux-x86_64": {"url": "https://x", "signature": "%%"}}})",
         "\"signature\" is not Base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = parse_release_manifest(c.json);
        // ASSERT rather than EXPECT, because the next line reads the error, which exists only when
        // parsing failed.
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error(), HasSubstr(c.error));
    }
}

TEST(ReleaseVersion, ParseTable) {
    struct Good {
        const char* text;
        ReleaseVersion v;
    };
    // The pre-release starts at the first hyphen and is split at dots, so "1.0.0-alpha-2.x" gives
    // "alpha-2" and "x". Build metadata after the plus sign is checked but not kept:
    // "1.0.0+build.5" has an empty pre-release.
    for (const auto& c : std::vector<Good>{{"1.5.1", {1, 5, 1, {}}},
                                           {"0.0.0", {0, 0, 0, {}}},
                                           {"10.20.300", {10, 20, 300, {}}},
                                           {"2.0.0-rc.1", {2, 0, 0, {"rc", "1"}}},
                                           {"1.0.0-alpha-2.x", {1, 0, 0, {"alpha-2", "x"}}},
                                           {"1.0.0+build.5", {1, 0, 0, {}}},
                                           {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}}}}) {
        SCOPED_TRACE(c.text);
        auto v = parse_release_version(c.text);
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(v->major, c.v.major);
        EXPECT_EQ(v->minor, c.v.minor);
        EXPECT_EQ(v->patch, c.v.patch);
        EXPECT_EQ(v->pre_release, c.v.pre_release);
    }
    // Leading zeros are refused in the three numbers and in a numeric pre-release part such as
    // "01". The last entry has twenty digits and does not fit in 64 bits; it must be refused, not
    // wrapped round to a smaller number.
    for (const char* bad : {"", "1", "1.5", "1.5.1.2", "v1.5.1", " 1.5.1", "1.5.1 ", "01.5.1", "1.05.1", "1.x.1",
                            "1..1", "1.5.-1", "1.5.1-", "1.5.1-a..b", "1.5.1-01", "1.5.1+", "1.5.1-rc!",
                            "99999999999999999999.0.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_release_version(bad));
    }
}

TEST(ReleaseVersion, OrderTable) {
    // Dereferences the result without a check, so it may be given valid versions only.
    auto v = [](const char* text) { return *parse_release_version(text); };
    // Each is lower than the next.
    const std::vector<const char*> ascending = {
        "0.9.9",        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",         "1.0.1",            "1.5.1",      "1.6.0-rc.1",
        "1.6.0",        "1.9.9",        "1.10.0",        "2.0.0",            "10.0.0"};
    // Compares the 16 neighbouring pairs of the 17 entries, in both directions. Writing i + 1 on
    // the left avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
        EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
    }
    // Build metadata is dropped in parsing, so it cannot make two versions differ.
    EXPECT_EQ(v("1.5.1"), v("1.5.1+other-build"));
    EXPECT_EQ(v("1.5.1-rc.1"), v("1.5.1-rc.1"));
}

TEST(ReleaseManifest, PlatformKeyNamesThisBuild) {
    const std::string key(current_platform_key());
    EXPECT_TRUE(key.starts_with("linux-")) << key;
#if defined(__x86_64__)
    // Other processors are held to the "linux-" prefix alone; here the whole key is known and must
    // match the one used in manifests.
    EXPECT_EQ(key, "linux-x86_64");
#endif
}

}  // namespace
}  // namespace brimel::updater
