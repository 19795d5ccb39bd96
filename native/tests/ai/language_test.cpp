#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/language.hpp"

namespace brimel::ai {
namespace {

struct Case {
    const char* name;
    std::string text;
    std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(detect_language(c.text), c.expected) << c.name << ": [" << c.text << "]";
}

TEST(DetectLanguage, NoWordsOrTooFewIsOther) {
    expect_cases({
        {"empty", "", "other"},
        {"white space", "  \n\t", "other"},
        {"Unicode white space", "\u00a0\u3000\u2028", "other"},
        {"one list word", "le", "other"},
        {"one list word among others", "Bonjour le monde", "other"},
        {"no list word", "Lorem ipsum dolor sit amet", "other"},
        {"invalid UTF-8", "\xff\xfe the \xc3", "other"},
    });
}

TEST(DetectLanguage, EachLanguage) {
    expect_cases({
        {"English", "The cat is on the mat.", "en"},
        {"English in capitals", "THE CAT IS ON THE MAT", "en"},
        {"French", "Ceci est une phrase", "fr"},
        {"French with accents", "C'\u00e9tait tr\u00e8s bien", "fr"},
        {"Spanish", "El perro duerme en la casa de los abuelos", "es"},
        {"Spanish with accents", "Tambi\u00e9n quiero m\u00e1s caf\u00e9", "es"},
        {"German", "Der Hund ist nicht in der K\u00fcche", "de"},
        {"German with umlauts in capitals", "F\u00dcR ALLE \u00dcBER", "de"},
        {"Italian", "Questo \u00e8 molto bello", "it"},
    });
}

TEST(DetectLanguage, WordsAreSplitAtWhiteSpaceOnly) {
    expect_cases({
        // Punctuation stays part of its word.
        {"comma and full stop", "the, is.", "other"},
        {"one clean word of two", "the, is", "other"},
        {"two clean words", "the, is are", "en"},
        {"Unicode white space between words", "the\u00a0is\u3000", "en"},
        {"line breaks and tabs", "the\nis\tare", "en"},
    });
}

TEST(DetectLanguage, CountsEveryOccurrenceAndEveryList) {
    expect_cases({
        {"a repeated word counts each time", "the the", "en"},
        {"repeated in another language", "und und", "de"},
        // "in" is in the English and the German list: 2 each, the later language wins.
        {"a word of two lists", "in in", "de"},
        // es: la, una; it: la, una — a tie at 2 goes to the later language.
        {"tie goes to the later language", "la una", "it"},
        // en: the, is (2); fr: la, est, une (3); es and it: la (1). The count decides, not the order.
        {"highest count wins", "the is la est une", "fr"},
        {"en ahead of a later language with fewer", "the is la", "en"},
    });
}

TEST(DetectLanguage, NoNormalisationOfCombiningMarks) {
    const std::string decomposed = "e\u0301tait";  // e + combining acute accent
    expect_cases({
        {"precomposed counts", "\u00e9tait est", "fr"},
        {"decomposed does not count", decomposed + " est", "other"},
        {"only the precomposed of the two counts", decomposed + " \u00e9tait", "other"},
        {"both precomposed", "\u00e9tait \u00e9tait", "fr"},
        {"decomposed umlaut", "fu\u0308r und", "other"},
    });
}

}  // namespace
}  // namespace brimel::ai
