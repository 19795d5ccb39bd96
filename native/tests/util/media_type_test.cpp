// Media type values: the type itself, and the charset parameter bare or quoted in any case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "util/media_type.hpp"

namespace brimel {
namespace {

TEST(MediaTypeEssence, IsTheTypeBeforeItsParametersTrimmedInLowerCase) {
    struct Case {
        std::string value;
        std::string essence;
    };
    // The value is cut at the first semicolon, then trimmed and lower-cased, so " TEXT/HTML ;
    // charset=utf-8" gives "text/html". No slash is required, and nothing before the semicolon
    // gives an empty text.
    const std::vector<Case> cases = {
        {"text/plain", "text/plain"},
        {"Text/Plain;charset=UTF-8", "text/plain"},
        {" TEXT/HTML ; charset=utf-8", "text/html"},
        {"UTF8_STRING", "utf8_string"},
        {";charset=utf-8", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(media_type_essence(c.value), c.essence);
    }
}

TEST(CharsetOf, ReadsTheParameterBareOrQuotedInAnyCase) {
    struct Case {
        std::string content_type;
        // Missing, without a value and empty all read as nullopt, so a caller never gets an empty
        // charset name.
        std::optional<std::string> charset;
    };
    // The first charset with a value wins: an empty one is passed over, a later one is ignored. A
    // semicolon inside quotes does not end a parameter, so the koi8-r within q's value is not seen
    // and utf-8 is found. Quotes and their backslashes are removed, but the value's letter case is
    // kept.
    const std::vector<Case> cases = {
        {"text/html; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/html;charset=utf-8", "utf-8"},
        {"text/html; CharSet=latin1 ", "latin1"},
        {"text/html; charset=\"windows-1252\"", "windows-1252"},
        {"text/html; charset=\"a;b\"; x=y", "a;b"},
        {"text/html; charset=\"x\\\"y\"", "x\"y"},
        {"text/html; q=\"1;charset=koi8-r\"; charset=utf-8", "utf-8"},
        {"text/html; foo=bar; charset=koi8-r; x=y", "koi8-r"},
        {"text/html; flag; charset=koi8-r", "koi8-r"},
        {"text/html; charset=; charset=koi8-r", "koi8-r"},
        {"text/html; charset=koi8-r; charset=utf-8", "koi8-r"},
        {"text/html; mycharset=koi8-r", std::nullopt},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset=\"\"", std::nullopt},
        {"text/html; charset", std::nullopt},
        {"text/html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type);
        EXPECT_EQ(charset_of(c.content_type), c.charset);
    }
}

}  // namespace
}  // namespace brimel
