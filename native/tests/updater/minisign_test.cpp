/*
 * Checks how minisign keys and signatures are parsed and verified. The main test is a table: each
 * case builds a key setting and a signature file from one signer, often by taking a good file
 * apart, changing one line or byte and joining it again, and names the part of the error it
 * expects. The small helpers above the table do that taking apart and joining. The other tests
 * look at parsed fields, the configured update key and the strict Base64 decoder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "support/minisign_signer.hpp"
#include "updater/minisign.hpp"

namespace brimel::updater {
namespace {

using test::base64_of;
using test::MinisignSigner;
using ::testing::HasSubstr;

// Only a view: the string has to outlive the span, so do not pass a temporary that ends before the
// span is used.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The signature file's four lines (without line ends) and back.
std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A line counts only when a line break ends it, so text after the last break is dropped:
    // "a\nb" gives just "a". A carriage return stays part of its line.
    for (size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(file.substr(start, end - start));
    return lines;
}
// Every line gets a break, the last one too, so joining the result of lines_of restores a file
// that ends in a line break.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}
// Replaces line `index` of a signature file with Base64 of `bytes`.
std::string with_line(const std::string& file, size_t index, const std::string& line) {
    auto lines = lines_of(file);
    // The line goes in exactly as given; callers that change bytes encode them with base64_of
    // first. An index past the end makes at() throw.
    lines.at(index) = line;
    return join(lines);
}
std::string decoded_line(const std::string& file, size_t index) { return *decode_base64_strict(lines_of(file).at(index)); }

// A header of 30 bytes and 3,000 filler bytes, 3,030 in all.
const std::string kPackage = "#!/bin/sh\necho 'Brimel 1.6.0'\n" + std::string(3000, '\x7f');

// One row of the table. Key and signature are functions of the signer, so a row can derive both
// from the same key pair and spoil just one of them.
struct VerifyCase {
    const char* name;
    std::function<std::string(const MinisignSigner&)> pubkey;      // the updater setting
    std::function<std::string(const MinisignSigner&)> signature;   // the signature file
    std::string message;
    const char* error;  // a part of the expected error; nullptr when it verifies
};

TEST(Minisign, VerifyTable) {
    const MinisignSigner signer;
    // Differs from the default signer in its key id, which the error text shows as sixteen hex
    // digits.
    const MinisignSigner other_id({9, 9, 9, 9, 9, 9, 9, 9});
    const MinisignSigner same_id_other_key;  // the default key id again, another key pair
    auto own_key = [](const MinisignSigner& s) { return s.pubkey(); };
    auto good = [](const MinisignSigner& s) { return s.sign(kPackage); };

    // The first six cases verify. Each later one has a single defect, so that the error it names
    // comes from the check it is meant for.
    const std::vector<VerifyCase> cases = {
        {"prehashed ED", own_key, good, kPackage, nullptr},
        {"legacy Ed", own_key, [](auto& s) { return s.sign(kPackage, {.prehashed = false}); }, kPackage, nullptr},
        {"CRLF lines", own_key, [](auto& s) { return s.sign(kPackage, {.line_end = "\r\n"}); }, kPackage, nullptr},
        {"no final line break", own_key,
         [](auto& s) {
             // Cuts the one final line break; the fourth line must still be read.
             auto f = s.sign(kPackage);
             return f.substr(0, f.size() - 1);
         },
         kPackage, nullptr},
        {"empty package", own_key, [](auto& s) { return s.sign(""); }, "", nullptr},
        {"empty trusted comment", own_key, [](auto& s) { return s.sign(kPackage, {.trusted_comment = ""}); }, kPackage,
         nullptr},

        {"tampered message (ED)", own_key, good, kPackage + "x", "does not match the package"},
        {"tampered message (Ed)", own_key, [](auto& s) { return s.sign(kPackage, {.prehashed = false}); },
         "x" + kPackage.substr(1), "does not match the package"},
        {"tampered trusted comment", own_key,
         [](auto& s) { return with_line(s.sign(kPackage), 2, "trusted comment: timestamp:1718000000\tfile:evil"); },
         kPackage, "trusted comment does not verify"},
        {"Ed relabelled ED", own_key,
         [](auto& s) {
             // The second byte of the decoded line tells the two algorithms apart: "Ed" signs the
             // message itself, "ED" its hash. After the change the signature bytes are intact but
             // are checked against the hash, so they no longer match.
             auto f = s.sign(kPackage, {.prehashed = false});
             auto raw = decoded_line(f, 1);
             raw[1] = 'D';
             return with_line(f, 1, base64_of(raw));
         },
         kPackage, "does not match the package"},
        {"signed under another key id", own_key, [&](auto&) { return other_id.sign(kPackage); }, kPackage,
         "made with key 0909090909090909, not with the update key 0807060504030201"},
        {"another key with the same id", own_key, [&](auto&) { return same_id_other_key.sign(kPackage); }, kPackage,
         "does not match the package"},

        {"three lines", own_key,
         [](auto& s) {
             auto l = lines_of(s.sign(kPackage));
             l.pop_back();
             return join(l);
         },
         kPackage, "expected 4 lines, found 3"},
        {"five lines", own_key, [](auto& s) { return s.sign(kPackage) + "extra\n"; }, kPackage,
         "expected 4 lines, found 5"},
        {"no untrusted comment", own_key, [](auto& s) { return with_line(s.sign(kPackage), 0, "comment: x"); },
         kPackage, "first line is not an untrusted comment"},
        {"no trusted comment", own_key,
         [](auto& s) { return with_line(s.sign(kPackage), 2, "untrusted comment: x"); }, kPackage,
         "third line is not a trusted comment"},
        {"signature line not Base64", own_key, [](auto& s) { return with_line(s.sign(kPackage), 1, "RUQ*not-base64"); },
         kPackage, "signature line is not Base64"},
        {"signature line with a space", own_key,
         [](auto& s) {
             auto f = s.sign(kPackage);
             // The decoder must not trim: a leading space alone makes the line invalid.
             return with_line(f, 1, " " + lines_of(f)[1]);
         },
         kPackage, "signature line is not Base64"},
        {"signature line one byte short", own_key,
         [](auto& s) {
             auto f = s.sign(kPackage);
             // The full line holds 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
             // signature. The 73 are encoded anew, so the line is still valid Base64 and fails on
             // its length.
             return with_line(f, 1, base64_of(decoded_line(f, 1).substr(0, 73)));
         },
         kPackage, "holds 73 bytes, not 74"},
        {"unknown algorithm", own_key,
         [](auto& s) {
             auto f = s.sign(kPackage);
             auto raw = decoded_line(f, 1);
             // Turns "ED" into "XD", with the length and the key id unchanged.
             raw[0] = 'X';
             return with_line(f, 1, base64_of(raw));
         },
         kPackage, "unsupported algorithm"},
        {"global signature not Base64", own_key, [](auto& s) { return with_line(s.sign(kPackage), 3, "%%%%"); },
         kPackage, "global signature is not Base64"},
        {"global signature too long", own_key,
         [](auto& s) {
             auto f = s.sign(kPackage);
             // An Ed25519 signature has 64 bytes, so the added character makes 65.
             return with_line(f, 3, base64_of(decoded_line(f, 3) + "x"));
         },
         kPackage, "global signature holds 65 bytes"},

        {"key not Base64", [](auto&) { return std::string("not base64!"); }, good, kPackage,
         "Invalid public key: not Base64"},
        {"key file of one line", [](auto& s) { return base64_of(s.key_line()); }, good, kPackage,
         "expected 2 lines, found 1"},
        {"key file of three lines", [](auto& s) { return base64_of(s.public_key_file() + "more\n"); }, good, kPackage,
         "expected 2 lines, found 3"},
        {"key file without its comment", [](auto& s) { return base64_of("comment\n" + s.key_line() + "\n"); }, good,
         kPackage, "first line is not an untrusted comment"},
        {"key line too short",
         [](auto& s) {
             // The setting has two layers of Base64: one around the whole two-line key file and
             // one in its second line. That line holds 42 bytes, 2 for the algorithm, 8 for the
             // key id and 32 for the key, so the cut has to be made inside the inner layer and
             // both layers built again.
             auto raw = *decode_base64_strict(s.key_line());
             return base64_of("untrusted comment: k\n" + base64_of(raw.substr(0, 41)) + "\n");
         },
         good, kPackage, "holds 41 bytes, not 42"},
        {"key line not Base64", [](auto&) { return base64_of("untrusted comment: k\nRWQ?\n"); }, good, kPackage,
         "key line is not Base64"},
        {"key of another algorithm",
         [](auto& s) {
             auto raw = *decode_base64_strict(s.key_line());
             // "ED" is valid in a signature but not in a public key, which is marked "Ed" for both
             // kinds of signature.
             raw[1] = 'D';
             return base64_of("untrusted comment: k\n" + base64_of(raw) + "\n");
         },
         good, kPackage, "Invalid public key: unsupported algorithm"},
    };

    for (const auto& c : cases) {
        // Puts the case's name into each failure message, as all cases share the same lines below.
        SCOPED_TRACE(c.name);
        // The signer passed in is the same for every case; cases that need a foreign signature
        // capture another signer and ignore the argument.
        auto r = verify(c.pubkey(signer), c.signature(signer), bytes_of(c.message));
        if (!c.error) {
            EXPECT_TRUE(r) << r.error();
        } else {
            // Fatal, because r.error() exists only when verification failed. A case that verifies
            // against expectation therefore ends the whole test, and the cases after it do not
            // run.
            ASSERT_FALSE(r);
            EXPECT_THAT(r.error(), HasSubstr(c.error));
        }
    }
}

TEST(Minisign, SignatureFileFieldsAreReadAsWritten) {
    const MinisignSigner signer({0xae, 0x96, 0xd5, 0x6f, 0x49, 0xbe, 0x0d, 0xea});
    // The double space and the colon inside the comment check that only the prefix is removed and
    // the text after it is kept whole.
    auto sig = parse_signature(signer.sign(kPackage, {.prehashed = false, .trusted_comment = "file:x  with: colons"}));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_FALSE(sig->prehashed);
    EXPECT_EQ(sig->key_id, signer.key_id());
    EXPECT_EQ(sig->trusted_comment, "file:x  with: colons");
    // The id is printed from its last byte to its first: ae 96 ... 0d ea becomes EA0D...96AE.
    EXPECT_EQ(key_id_text(sig->key_id), "EA0DBE496FD596AE");
}

// The shipped key must parse, or no installed program could ever update; its id is the one its
// comment names.
TEST(Minisign, TheConfiguredUpdateKeyParses) {
    const auto config = shell::build_app_context();
    const std::string pubkey = config.plugins.at("updater").at("pubkey").get<std::string>();
    EXPECT_EQ(pubkey.size(), 152u);
    auto key = parse_public_key(pubkey);
    ASSERT_TRUE(key) << key.error();
    // The line break in the expected text makes sure that the id ends the comment line and is not
    // just the start of a longer number.
    EXPECT_THAT(*decode_base64_strict(pubkey), HasSubstr("minisign public key " + key_id_text(key->key_id) + "\n"));
}

TEST(Minisign, StrictBase64) {
    EXPECT_EQ(decode_base64_strict("aGk="), "hi");
    EXPECT_EQ(decode_base64_strict(""), "");
    // In order: padding left out, a line break at the end, a space in front, a space inside, more
    // data after the padding, and the URL alphabet's - and _.
    for (const char* bad : {"aGk", "aGk=\n", " aGk=", "aG k=", "aGk=aGk=", "a-_="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(decode_base64_strict(bad), std::nullopt);
    }
}

}  // namespace
}  // namespace brimel::updater
