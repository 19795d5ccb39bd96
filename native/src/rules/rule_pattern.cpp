#include "rules/rule_pattern.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace brimel::rules {

namespace {

// RE2's \d \w \s are ASCII only; rule patterns mean the Unicode classes, so these escapes are
// rewritten before RE2 sees the pattern. \s is the White_Space property and \w the Unicode word
// characters (Alphabetic, marks, decimal digits, connector punctuation, joiners); both are spelt
// as explicit items so that a negated form can be built inside brackets too.

using CodeRange = std::pair<char32_t, char32_t>;

constexpr char32_t kMaxCodePoint = 0x10FFFF;

const std::vector<CodeRange> kSpaceRanges = {
    {0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};

// The word characters that no general category below covers: the joiners and the letter-like
// symbols that Unicode counts as Alphabetic.
const std::vector<CodeRange> kWordExtraRanges = {
    {0x200C, 0x200D}, {0x24B6, 0x24E9}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}};

const std::vector<std::string> kWordCategories = {"L", "M", "Nd", "Nl", "Pc"};

std::string code_point_item(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
    return buf;
}

std::string range_items(const std::vector<CodeRange>& ranges) {
    std::string out;
    for (auto [lo, hi] : ranges) {
        out += code_point_item(lo);
        if (hi != lo) out += "-" + code_point_item(hi);
    }
    return out;
}

// The code points outside `ranges` (sorted, disjoint), surrogates left out.
std::vector<CodeRange> complement(const std::vector<CodeRange>& ranges) {
    std::vector<CodeRange> out;
    auto add = [&](char32_t lo, char32_t hi) {
        if (lo > hi) return;
        if (lo < 0xD800 && hi > 0xDFFF) {
            out.push_back({lo, 0xD7FF});
            out.push_back({0xE000, hi});
        } else if (hi < 0xD800 || lo > 0xDFFF) {
            out.push_back({lo, hi});
        } else {
            if (lo < 0xD800) out.push_back({lo, 0xD7FF});
            if (hi > 0xDFFF) out.push_back({0xE000, hi});
        }
    };
    char32_t next = 0;
    for (auto [lo, hi] : ranges) {
        if (lo > next) add(next, lo - 1);
        next = hi + 1;
    }
    add(next, kMaxCodePoint);
    return out;
}

// One part of a class: its bracket items and the bracket items of everything outside it.
struct ClassPart {
    std::string items;
    std::string outside;
};

const std::vector<ClassPart>& word_parts() {
    static const std::vector<ClassPart> parts = [] {
        std::vector<ClassPart> p;
        for (const auto& cat : kWordCategories) p.push_back({"\\p{" + cat + "}", "\\P{" + cat + "}"});
        p.push_back({range_items(kWordExtraRanges), range_items(complement(kWordExtraRanges))});
        return p;
    }();
    return parts;
}

const std::vector<ClassPart>& space_parts() {
    static const std::vector<ClassPart> parts = {{range_items(kSpaceRanges), range_items(complement(kSpaceRanges))}};
    return parts;
}

std::string items_of(const std::vector<ClassPart>& parts) {
    std::string out;
    for (const auto& p : parts) out += p.items;
    return out;
}

const std::string& word_items() {
    static const std::string s = items_of(word_parts());
    return s;
}
const std::string& space_items() {
    static const std::string s = items_of(space_parts());
    return s;
}

// The replacement of a Perl class escape outside brackets, or nothing for any other letter.
std::optional<std::string> perl_class(char letter) {
    switch (letter) {
        case 'd': return std::string("\\p{Nd}");
        case 'D': return std::string("\\P{Nd}");
        case 'w': return "[" + word_items() + "]";
        case 'W': return "[^" + word_items() + "]";
        case 's': return "[" + space_items() + "]";
        case 'S': return "[^" + space_items() + "]";
        default: return std::nullopt;
    }
}

struct ScannedPattern {
    std::string translated;
    int max_depth = 0;
};

// Rewrites one bracket class starting at p[start] == '['; answers the index after it. A class that
// never closes is copied as it is, for RE2 to report.
size_t translate_class(std::string_view p, size_t start, std::string& out) {
    const size_t n = p.size();
    size_t i = start + 1;
    bool negated = false;
    if (i < n && p[i] == '^') {
        negated = true;
        ++i;
    }
    std::string rest;         // items that stay inside the brackets
    bool not_word = false;    // \W seen
    bool not_space = false;   // \S seen
    bool after_class = false; // the previous item was a Perl class: a '-' next is a literal
    bool first = true;        // ']' as the first item is a literal
    bool closed = false;
    while (i < n) {
        const char c = p[i];
        if (c == ']' && !first) {
            closed = true;
            ++i;
            break;
        }
        first = false;
        if (c == '[' && i + 1 < n && p[i + 1] == ':') {
            const size_t end = p.find(":]", i + 2);
            if (end != std::string_view::npos) {
                rest.append(p.substr(i, end + 2 - i));
                i = end + 2;
                after_class = false;
                continue;
            }
        }
        if (c == '\\' && i + 1 < n) {
            const char e = p[i + 1];
            bool is_class = true;
            switch (e) {
                case 'd': rest += "\\p{Nd}"; break;
                case 'D': rest += "\\P{Nd}"; break;
                case 'w': rest += word_items(); break;
                case 's': rest += space_items(); break;
                case 'W': not_word = true; break;
                case 'S': not_space = true; break;
                default:
                    rest.append(p.substr(i, 2));
                    is_class = false;
            }
            after_class = is_class;
            i += 2;
            continue;
        }
        if (c == '-' && after_class) rest += "\\-";
        else if (c == '^') rest += "\\^";  // may land first once \W or \S is taken out
        else if (c == ']') rest += "\\]";
        else rest += c;
        after_class = false;
        ++i;
    }
    if (!closed) {
        out.append(p.substr(start));
        return n;
    }
    if (!not_word && !not_space) {
        out += (negated ? "[^" : "[") + rest + "]";
        return i;
    }
    std::vector<std::string> alternatives;
    if (!negated) {
        // rest ∪ (outside word) ∪ (outside space)
        if (!rest.empty()) alternatives.push_back("[" + rest + "]");
        if (not_word) alternatives.push_back("[^" + word_items() + "]");
        if (not_space) alternatives.push_back("[^" + space_items() + "]");
    } else if (not_word && not_space) {
        // word ∩ space is empty: the class matches nothing.
        alternatives.push_back("[^\\x{0}-\\x{10FFFF}]");
    } else {
        // (word or space) minus rest, one alternative per part of the set.
        for (const auto& part : not_word ? word_parts() : space_parts())
            alternatives.push_back("[^" + rest + part.outside + "]");
    }
    out += "(?:";
    for (size_t k = 0; k < alternatives.size(); ++k) {
        if (k) out += "|";
        out += alternatives[k];
    }
    out += ")";
    return i;
}

ScannedPattern scan_pattern(std::string_view p) {
    ScannedPattern s;
    std::string& out = s.translated;
    int depth = 0;
    const size_t n = p.size();
    size_t i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '\\' && i + 1 < n) {
            const char e = p[i + 1];
            if (e == 'Q') {  // literal text up to \E
                const size_t end = p.find("\\E", i + 2);
                const size_t stop = end == std::string_view::npos ? n : end + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (auto replacement = perl_class(e)) out += *replacement;
            else out.append(p.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '[') {
            i = translate_class(p, i, out);
            continue;
        }
        if (c == '(') s.max_depth = std::max(s.max_depth, ++depth);
        else if (c == ')' && depth > 0) --depth;
        out += c;
        ++i;
    }
    return s;
}

RE2::Options rule_options() {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kMaxRulePatternBytes);
    return options;
}

}  // namespace

Result<std::unique_ptr<const RE2>> compile_rule_pattern(std::string_view pattern) {
    const ScannedPattern scanned = scan_pattern(pattern);
    if (scanned.max_depth > kMaxRulePatternNesting)
        return fail("groups nest deeper than " + std::to_string(kMaxRulePatternNesting) + " levels");
    const RE2::Options options = rule_options();
    // The pattern as written is checked first, so that a syntax error quotes the user's own text.
    auto as_written = std::make_unique<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!as_written->ok()) return fail(as_written->error());
    if (scanned.translated == pattern) return as_written;
    as_written.reset();
    auto unicode = std::make_unique<const RE2>(scanned.translated, options);
    if (!unicode->ok()) return fail(unicode->error());
    return unicode;
}

bool rule_pattern_matches(const RE2& pattern, std::string_view content) {
    return RE2::PartialMatch(re2::StringPiece(content.data(), content.size()), pattern);
}

}  // namespace brimel::rules
