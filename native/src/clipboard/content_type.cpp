#include "clipboard/content_type.hpp"

#include <re2/re2.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/text.hpp"

namespace brimel::clipboard {

namespace {

// RE2's \s is ASCII only; white space here means the Unicode White_Space set, the same set that
// trim_white_space uses, spelt out as bracket items.
constexpr const char* kWhiteSpaceItems =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}";

std::string white_space_class() { return std::string("[") + kWhiteSpaceItems + "]"; }
std::string non_white_space_class() { return std::string("[^") + kWhiteSpaceItems + "]"; }

// The token alphabets are ASCII; only the word "bearer" ignores letter case, and it is spelt with
// brackets because (?i) would also fold the Kelvin sign and the long s into the ASCII letter ranges.
// Beside the kinds detection always knew stand the same vendors' sibling tokens (OAuth, user,
// server and refresh tokens, temporary AWS keys, Slack's user and app tokens, OpenAI project keys)
// and every private-key block, whatever its label: ssh-keygen, gpg and encrypted PKCS #8 write
// labels of their own, and a key kept in the clear is the worst a history can hold.
std::vector<std::string> secret_pattern_texts() {
    return {
        R"(sk-ant-[A-Za-z0-9_\-]{20,})",
        R"(sk-[A-Za-z0-9]{20,})",
        R"(gh[pousr]_[A-Za-z0-9]{36})",
        R"(github_pat_[A-Za-z0-9_]{80,})",
        R"((?:AKIA|ASIA)[A-Z0-9]{16})",
        "[Bb][Ee][Aa][Rr][Ee][Rr]" + white_space_class() + R"(+[A-Za-z0-9._\-]{20,})",
        // A label is words of printable ASCII without hyphens, one space between them.
        R"(-----BEGIN (?:[!-,.-~]+ )*PRIVATE KEY-----)",
        R"(xox[bpars]-[0-9]+-[A-Za-z0-9]+)",
        R"(AIza[A-Za-z0-9_\-]{35})",
        R"(-----BEGIN PGP PRIVATE KEY BLOCK-----)",
        // Real project keys run to well over a hundred characters; the word boundary keeps words
        // such as "risk-proj-…" out.
        R"(\bsk-proj-[A-Za-z0-9_\-]{40,})",
    };
}

struct Patterns {
    std::vector<std::unique_ptr<const RE2>> secrets;
    std::unique_ptr<const RE2> url;
    std::unique_ptr<const RE2> email;
};

std::unique_ptr<const RE2> compile(const std::string& text) {
    RE2::Options options;  // UTF-8, case-sensitive, ^ and $ at the ends of the whole text
    options.set_log_errors(false);
    return std::make_unique<const RE2>(text, options);
}

// Built once, on first use, under the local-static initialisation guard; only read afterwards.
const Patterns& patterns() {
    static const Patterns built = [] {
        Patterns p;
        for (const auto& text : secret_pattern_texts()) p.secrets.push_back(compile(text));
        p.url = compile("^https?://" + non_white_space_class() + "+$");
        p.email = compile(R"(^[a-zA-Z0-9._%+\-]+@[a-zA-Z0-9.\-]+\.[a-zA-Z]{2,}$)");
        return p;
    }();
    return built;
}

constexpr std::array<std::string_view, 21> kCodeKeywords = {
    "fn ",     "def ",   "function ", "class ", "import ", "const ",  "let ",
    "var ",    "if (",   "for (",     "while (", "return ", "async ",  "await ",
    "export ", "use ",   "pub ",      "mod ",   "#include", "package ", "from '",
};

bool contains_code_keyword(std::string_view text) {
    for (auto keyword : kCodeKeywords) {
        if (text.find(keyword) != std::string_view::npos) return true;
    }
    return false;
}

// At least two lines, or one line that starts with two spaces or a tab. Lines are split on line
// feeds; a carriage return before a line feed ends the line with it, and a last piece after the
// final line feed counts only when it is not empty.
bool looks_laid_out_as_code(std::string_view text) {
    int lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        if (last && line.empty()) break;
        ++lines;
        if (lines >= 2 || line.starts_with("  ") || line.starts_with('\t')) return true;
        if (last) break;
        start = end + 1;
    }
    return false;
}

bool is_json_document(std::string_view trimmed) {
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[')) return false;
    try {
        return nlohmann::json::accept(trimmed.begin(), trimmed.end());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

const char* content_type_text(ContentType type) {
    switch (type) {
        case ContentType::Url: return "url";
        case ContentType::Email: return "email";
        case ContentType::Json: return "json";
        case ContentType::Code: return "code";
        case ContentType::Text: return "text";
        case ContentType::Secret: return "secret";
    }
    return "text";
}

ContentType detect_content_type(std::string_view text) {
    const Patterns& p = patterns();
    const re2::StringPiece whole(text.data(), text.size());
    for (const auto& secret : p.secrets) {
        if (RE2::PartialMatch(whole, *secret)) return ContentType::Secret;
    }
    std::string_view trimmed = trim_white_space(text);
    const re2::StringPiece piece(trimmed.data(), trimmed.size());
    if (RE2::PartialMatch(piece, *p.url)) return ContentType::Url;
    if (RE2::PartialMatch(piece, *p.email)) return ContentType::Email;
    if (is_json_document(trimmed)) return ContentType::Json;
    if (contains_code_keyword(text) && looks_laid_out_as_code(text)) return ContentType::Code;
    return ContentType::Text;
}

}  // namespace brimel::clipboard
