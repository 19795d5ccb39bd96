#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "clipboard/content_type.hpp"

namespace brimel::clipboard {
namespace {

using CT = ContentType;

// `n` characters cycling through `alphabet`.
std::string run(size_t n, std::string_view alphabet = "aB3dE5gH7jK9mN1pQ2sT4vW6yZ8") {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += alphabet[i % alphabet.size()];
    return out;
}

struct Case {
    const char* name;
    std::string text;
    ContentType expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_text(detect_content_type(c.text)), std::string(content_type_text(c.expected)))
            << c.name << ": [" << c.text << "]";
    }
}

TEST(ContentType, TextFormsAreTheStoredLowerCaseNames) {
    EXPECT_STREQ(content_type_text(CT::Url), "url");
    EXPECT_STREQ(content_type_text(CT::Email), "email");
    EXPECT_STREQ(content_type_text(CT::Json), "json");
    EXPECT_STREQ(content_type_text(CT::Code), "code");
    EXPECT_STREQ(content_type_text(CT::Text), "text");
    EXPECT_STREQ(content_type_text(CT::Secret), "secret");
}

TEST(ContentType, EachSecretKindMatchesAndItsNearMissDoesNot) {
    const std::string kelvin = "\u212A";  // folds to 'k' under Unicode case-insensitivity
    expect_cases({
        {"anthropic", "key: sk-ant-api03-" + run(20), CT::Secret},
        {"anthropic 19 after prefix", "sk-ant-" + run(19), CT::Text},
        {"openai", "OPENAI_API_KEY=sk-" + run(20), CT::Secret},
        {"openai 19", "sk-" + run(19), CT::Text},
        {"github classic 36", "ghp_" + run(36), CT::Secret},
        {"github classic 35", "ghp_" + run(35), CT::Text},
        {"github classic longer run", "ghp_" + run(40), CT::Secret},
        {"github classic wrong case prefix", "GHP_" + run(36), CT::Text},
        {"github oauth", "gho_" + run(36), CT::Secret},
        {"github user-to-server", "ghu_" + run(36), CT::Secret},
        {"github server-to-server", "ghs_" + run(36), CT::Secret},
        {"github refresh", "ghr_" + run(36), CT::Secret},
        {"github oauth 35", "gho_" + run(35), CT::Text},
        {"github unknown kind", "ghx_" + run(36), CT::Text},
        {"github fine-grained 80", "github_pat_" + run(80, "ab_1C"), CT::Secret},
        {"github fine-grained 79", "github_pat_" + run(79, "ab_1C"), CT::Text},
        {"aws", "aws_access_key_id = AKIAIOSFODNN7EXAMPLE", CT::Secret},
        {"aws 15", "AKIA" + run(15, "ABC123"), CT::Text},
        {"aws lower-case prefix", "akiaIOSFODNN7EXAMPLE", CT::Text},
        {"aws lower-case body", "AKIAiosfodnn7example", CT::Text},
        {"aws temporary", "aws_access_key_id=ASIAIOSFODNN7EXAMPLE", CT::Secret},
        {"aws temporary 15", "ASIA" + run(15, "ABC123"), CT::Text},
        {"aws temporary lower-case prefix", "asiaIOSFODNN7EXAMPLE", CT::Text},
        {"bearer", "Authorization: Bearer " + run(20, "aZ0._-"), CT::Secret},
        {"bearer upper case, tab", "BEARER\t" + run(24), CT::Secret},
        {"bearer no-break space", "bearer\u00a0" + run(20), CT::Secret},
        {"bearer ideographic space", "bEaReR\u3000" + run(20), CT::Secret},
        {"bearer 19", "Bearer " + run(19), CT::Text},
        {"bearer without space", "Bearer" + run(30), CT::Text},
        {"bearer token with kelvin sign", "Bearer " + run(10) + kelvin + run(10), CT::Text},
        {"bearer token with long s", "bearer " + run(10) + "\u017f" + run(10), CT::Text},
        {"pem pkcs8", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY-----", CT::Secret},
        {"pem rsa", "-----BEGIN RSA PRIVATE KEY-----", CT::Secret},
        {"pem ec", "x -----BEGIN EC PRIVATE KEY----- y", CT::Secret},
        {"pem encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHzBJBg\n", CT::Secret},
        {"pem openssh", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1r\n", CT::Secret},
        {"pem dsa", "-----BEGIN DSA PRIVATE KEY-----", CT::Secret},
        {"pem any label ending in private key", "-----BEGIN SSH2 ENCRYPTED PRIVATE KEY-----", CT::Secret},
        {"pgp private key block", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQVYBGV", CT::Secret},
        {"pem public key", "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkq\n", CT::Text},
        {"pem certificate", "-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+g\n", CT::Text},
        {"pem rsa public key", "-----BEGIN RSA PUBLIC KEY-----", CT::Text},
        {"pgp public key block", "-----BEGIN PGP PUBLIC KEY BLOCK-----", CT::Text},
        {"pgp signature", "-----BEGIN PGP SIGNATURE-----", CT::Text},
        {"pem label with a hyphen", "-----BEGIN X-RSA PRIVATE KEY-----", CT::Text},
        {"pem label of two spaces", "-----BEGIN RSA  PRIVATE KEY-----", CT::Text},
        {"pem lower case", "-----begin rsa private key-----", CT::Text},
        {"pem four dashes", "----BEGIN RSA PRIVATE KEY-----", CT::Text},
        {"slack bot", "xoxb-1234567890-" + run(24), CT::Secret},
        {"slack bot short parts", "xoxb-1-a", CT::Secret},
        {"slack bot no tail", "xoxb-1234567890-", CT::Text},
        {"slack bot no digits", "xoxb--abc", CT::Text},
        {"slack user", "xoxp-1234567890-1234567890-1234567890-" + run(32, "0123456789abcdef"), CT::Secret},
        {"slack app", "xoxa-2-" + run(24), CT::Secret},
        {"slack refresh", "xoxr-1234567890-" + run(24), CT::Secret},
        {"slack session", "xoxs-1234567890-" + run(24), CT::Secret},
        {"slack unknown kind", "xoxz-1234567890-abc", CT::Text},
        {"slack user no tail", "xoxp-1234567890-", CT::Text},
        {"google", "AIza" + run(35, "aZ0_-"), CT::Secret},
        {"google 34", "AIza" + run(34, "aZ0_-"), CT::Text},
        {"openai project", "OPENAI_API_KEY=sk-proj-" + run(120, "aZ0_-"), CT::Secret},
        {"openai project 39", "sk-proj-" + run(39, "aZ0_-"), CT::Text},
        {"openai project inside a word", "risk-proj-" + run(60, "a-b_c"), CT::Text},
    });
}

TEST(ContentType, SecretsWinOverEveryOtherKind) {
    const std::string bearer = "Bearer " + run(32, "aZ0._-");
    expect_cases({
        {"inside json", "{\"token\": \"ghp_" + run(36) + "\"}", CT::Secret},
        {"inside code", "function f() {\n  fetch(u, {headers: {Authorization: '" + bearer + "'}});\n}", CT::Secret},
        {"rsa marker in long text", std::string(5000, 'x') + "\n-----BEGIN RSA PRIVATE KEY-----\n" + std::string(5000, 'y'),
         CT::Secret},
        {"in a url", "https://api.example.com/?key=AIza" + run(35), CT::Secret},
        {"around white space untrimmed", "\n\n   AKIAIOSFODNN7EXAMPLE   \n", CT::Secret},
    });
}

// Texts that name these token kinds or look like their neighbours without being one stay plain.
TEST(ContentType, EverydayTextsAreNoSecrets) {
    expect_cases({
        {"prose naming keys", "Put your SSH private key in ~/.ssh and never paste a PRIVATE KEY here.", CT::Text},
        {"a key's file name", "id_ed25519 and id_rsa.pub", CT::Text},
        {"a public ssh key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl me@host", CT::Text},
        {"git branch names", "gh_pages ghp-36 ghs-release", CT::Text},
        {"asia travel note", "ASIA trip: Tokyo, Seoul, Hanoi", CT::Text},
        {"a task slug", "desk-project-roadmap-and-planning-for-the-next-quarter-2025", CT::Text},
        {"slack channel", "xox-channel and xoxo", CT::Text},
        {"the word bearer", "the bearer of this letter", CT::Text},
    });
}

TEST(ContentType, UrlsAndEmailAddresses) {
    expect_cases({
        {"empty", "", CT::Text},
        {"white space only", " \t\r\n\u00a0\u3000 ", CT::Text},
        {"url", "https://example.com/path?q=1#top", CT::Url},
        {"url with blank lines around", "\n\n  http://example.com  \r\n\n", CT::Url},
        {"url with non-ascii", "https://example.com/caf\u00e9", CT::Url},
        {"two links", "https://a.example https://b.example", CT::Text},
        {"link with no-break space inside", "https://example.com/a\u00a0b", CT::Text},
        {"link with line separator inside", "https://example.com/a\u2028b", CT::Text},
        {"capital scheme", "HTTPS://EXAMPLE.COM", CT::Text},
        {"capital https prefix only", "Https://example.com", CT::Text},
        {"ftp", "ftp://example.com/file.txt", CT::Text},
        {"scheme only", "https://", CT::Text},
        {"email", "first.last+tag@mail.example.org", CT::Email},
        {"email with white space", " \u2003someone@example.com\n", CT::Email},
        {"email without dot in domain", "someone@localhost", CT::Text},
        {"email one-letter top level", "a@b.c", CT::Text},
        {"email with space", "some one@example.com", CT::Text},
    });
}

TEST(ContentType, JsonComesBeforeCodeAndNeedsOneWholeDocument) {
    expect_cases({
        {"array of numbers", "[1, 2, 3]", CT::Json},
        {"empty object", "{}", CT::Json},
        {"trailing no-break space trimmed first", "\u00a0[true]\u00a0", CT::Json},
        {"multi-line with function keyword", "{\n  \"name\": \"function test\",\n  \"import \": [1, 2]\n}", CT::Json},
        {"crlf lines", "{\r\n  \"a\": 1,\r\n  \"b\": [null]\r\n}\r\n", CT::Json},
        {"bare number", "42", CT::Text},
        {"bare true", "true", CT::Text},
        {"quoted string", "\"hello\"", CT::Text},
        {"unclosed brace", "{hello", CT::Text},
        {"two documents", "[1] [2]", CT::Text},
        {"trailing word", "{\"a\": 1} x", CT::Text},
        {"single quotes", "{'a': 1}", CT::Text},
        {"trailing comma", "[1, 2,]", CT::Text},
        {"comment", "[1 /* one */]", CT::Text},
        {"broken json goes on to code", "{ not json\n  return 1", CT::Code},
    });
}

TEST(ContentType, CodeNeedsAKeywordAndTwoLinesOrIndentation) {
    expect_cases({
        {"one-line import", "import numpy", CT::Text},
        {"indented import", "  import numpy", CT::Code},
        {"tab-indented import", "\timport numpy", CT::Code},
        {"one space indent", " import numpy", CT::Text},
        {"indented second-line keyword", "x\n\treturn y", CT::Code},
        {"two-line note with let", "let me know\nthanks", CT::Code},
        {"two lines without keyword", "hello\nworld", CT::Text},
        {"capital class", "Class notes\nmonday", CT::Text},
        {"capital import", "IMPORT NUMPY\nAS NP", CT::Text},
        {"trailing line feed", "import numpy\n", CT::Text},
        {"trailing crlf", "import numpy\r\n", CT::Text},
        {"crlf two lines", "import numpy\r\nimport os", CT::Code},
        {"lone carriage return is no break", "import numpy\rimport os", CT::Text},
        {"leading line feed", "\nimport numpy", CT::Code},
        {"blank line after", "import numpy\n\n", CT::Code},
        {"include without space", "#include<stdio.h>\nint main(void);", CT::Code},
        {"one-line include", "#include <stdio.h>", CT::Text},
        {"from quote", "x\nimport a from 'b'", CT::Code},
        {"from double quote only", "x\nfrom \"b\"", CT::Text},
        {"keyword inside a word", "undef x\nfoo", CT::Code},
        {"if without paren", "if x\nthen y", CT::Text},
        {"python def", "def f(x):\n    return x", CT::Code},
        {"rust fn one line", "fn main() {}", CT::Text},
    });
}

TEST(ContentType, ConcurrentCallersAgree) {
    const std::vector<Case> cases = {
        {"secret", "ghp_" + run(36), CT::Secret},
        {"url", "https://example.com", CT::Url},
        {"code", "const a = 1;\nconst b = 2;", CT::Code},
        {"text", "hello", CT::Text},
    };
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto& c = cases[(t + i) % cases.size()];
                if (detect_content_type(c.text) != c.expected) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace brimel::clipboard
