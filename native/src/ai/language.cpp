/*
 * Guesses a language by counting how many words of the text stand in each of five fixed word
 * lists. detect_language lower-cases and splits the text once, then scores the lists in table
 * order and keeps the best score so far. The tables are constant, so calls share no changing
 * state.
 */
#include "ai/language.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "util/text.hpp"

namespace brimel::ai {

namespace {

// Lower case, precomposed characters: a word written with combining marks does not match.
constexpr std::array<std::string_view, 40> kEnglish = {
    "the", "a", "is", "are", "was", "were", "be", "been", "have", "has", "had", "do", "does", "did",
    "will", "would", "could", "should", "may", "might", "this", "that", "these", "those", "and", "or",
    "but", "in", "on", "at", "to", "for", "of", "with", "from", "by", "about", "which", "who", "what"};
// Lists may overlap: "la" and "un" are also in the Spanish and Italian lists. The text "la la"
// therefore scores 2 for all three languages and comes out as "it", the last of them.
constexpr std::array<std::string_view, 37> kFrench = {
    "le", "la", "les", "un", "une", "des", "est", "sont", "\u00e9tait", "\u00eatre", "avoir", "fait", "faire",
    "dans", "sur", "avec", "pour", "par", "que", "qui", "quoi", "ou", "et", "mais", "donc", "car", "si", "comme",
    "aussi", "plus", "tr\u00e8s", "bien", "tout", "m\u00eame", "cette", "ces", "ce"};
constexpr std::array<std::string_view, 28> kSpanish = {
    "el", "la", "los", "las", "un", "una", "es", "son", "era", "estar", "tener", "hacer", "que", "quien",
    "como", "pero", "por", "para", "con", "sin", "sobre", "entre", "hasta", "desde", "muy", "m\u00e1s", "todo",
    "tambi\u00e9n"};
constexpr std::array<std::string_view, 28> kGerman = {
    "der", "die", "das", "ein", "eine", "ist", "sind", "war", "haben", "sein", "werden", "k\u00f6nnen",
    "m\u00fcssen", "sollen", "und", "oder", "aber", "in", "auf", "mit", "von", "f\u00fcr", "durch", "\u00fcber",
    "unter", "auch", "nicht", "noch"};
constexpr std::array<std::string_view, 28> kItalian = {
    "il", "la", "i", "le", "un", "una", "\u00e8", "sono", "era", "essere", "avere", "fare", "che", "chi",
    "come", "ma", "per", "con", "su", "da", "molto", "pi\u00f9", "tutto", "anche", "non", "questa", "questo",
    "questi"};

// Each list is as long as its array: a missing word would leave an empty one at the end.
template <size_t N>
constexpr bool all_filled(const std::array<std::string_view, N>& words) {
    return std::ranges::none_of(words, [](std::string_view w) { return w.empty(); });
}
// Checked while compiling, so removing a word without lowering the array size stops the build. A
// word too many is already an error in the initializer.
static_assert(all_filled(kEnglish) && all_filled(kFrench) && all_filled(kSpanish) && all_filled(kGerman) &&
              all_filled(kItalian));

// The span lets lists of different lengths sit in one table without copying them; it points at the
// constant arrays above.
struct Language {
    const char* code;
    std::span<const std::string_view> words;
};

// In the order ties are broken by: the later language wins.
const std::array<Language, 5> kLanguages = {{
    {"en", kEnglish},
    {"fr", kFrench},
    {"es", kSpanish},
    {"de", kGerman},
    {"it", kItalian},
}};

// A single hit is too weak a sign, since one short word can belong to several languages.
constexpr size_t kMinimumCount = 2;

}  // namespace

std::string detect_language(std::string_view text) {
    const std::string lowered = unicode_lower(text);
    // The words are views into `lowered`, which must stay alive and unchanged until the counting
    // is done.
    const std::vector<std::string_view> words = split_white_space(lowered);
    const char* best = "other";
    size_t best_count = 0;
    for (const Language& language : kLanguages) {
        size_t count = 0;
        for (std::string_view word : words) {
            // For "the cat is in the house" English counts "the" twice, "is" and "in", making 4,
            // while German counts only "in", making 1.
            if (std::ranges::find(language.words, word) != language.words.end()) ++count;
        }
        // Using >= gives ties to the later language. It also means that a text without hits leaves
        // the loop with "it" and a count of 0, which the minimum on return turns into "other".
        if (count >= best_count) {
            best = language.code;
            best_count = count;
        }
    }
    return best_count < kMinimumCount ? "other" : best;
}

}  // namespace brimel::ai
