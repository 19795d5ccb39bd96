// The text target asked of a clipboard owner, and its bytes read as UTF-8 with every character
// kept: line ends, charsets named in any case, and bytes or charsets that make no text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard_image_targets.hpp"
#include "platform/clipboard_text_targets.hpp"

namespace brimel::platform {
namespace {

using namespace std::string_literals;

// Each row gives an owner's target list and the one target to ask for. The weaker targets often
// stand first in the list, so a picker that just took the first readable one would fail.
TEST(ChooseTextTarget, PrefersExactUtf8ThenNamedCharsetsThenPlainThenLatin1) {
    struct Case {
        std::string name;
        std::vector<std::string> targets;
        // This is the owner's own spelling, unchanged: "Text/Plain; Charset=Utf-8" is recognised
        // in any case but must come back exactly so, since atoms are case-sensitive and a tidied
        // name would ask for another target.
        std::optional<std::string> chosen;
    };
    // Traced for {"STRING", "text/plain", "text/plain;charset=utf-8"}: all three are readable, yet
    // the last wins because UTF-8 named outright ranks above bare text/plain, and that above
    // STRING. Position decides only between equals, as with koi8-r listed before ISO-8859-1.
    const std::vector<Case> cases = {
        {"a browser's list", {"TIMESTAMP", "TARGETS", "text/html", "text/plain", "STRING", "UTF8_STRING"},
         "UTF8_STRING"},
        {"UTF-8 named as a charset before bare text/plain and STRING",
         {"STRING", "text/plain", "text/plain;charset=utf-8"}, "text/plain;charset=utf-8"},
        {"the charset named in odd case", {"text/plain", "Text/Plain; Charset=Utf-8"}, "Text/Plain; Charset=Utf-8"},
        {"another named charset before bare text/plain", {"text/plain", "text/plain;charset=ISO-8859-1"},
         "text/plain;charset=ISO-8859-1"},
        {"among named charsets, the owner's order", {"text/plain;charset=koi8-r", "text/plain;charset=ISO-8859-1"},
         "text/plain;charset=koi8-r"},
        {"a charset this system cannot convert is passed over", {"text/plain;charset=no-such-charset", "STRING"},
         "STRING"},
        {"bare text/plain before STRING", {"STRING", "TEXT", "text/plain"}, "text/plain"},
        {"STRING alone of the old targets", {"COMPOUND_TEXT", "TEXT", "STRING"}, "STRING"},
        {"X atoms are case-sensitive", {"utf8_string", "string"}, std::nullopt},
        {"no text among them", {"TARGETS", "image/png", "x-kde-passwordManagerHint", "text/html"}, std::nullopt},
        {"no targets", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_text_target(c.targets), c.chosen);
    }
}

// Decoding is all or nothing: one bad byte refuses the whole text, and no replacement character or
// shortened text is accepted in its place.
TEST(DecodeTextTarget, KeepsEveryCharacterOrRefuses) {
    struct Case {
        std::string name;
        std::string target;
        std::string bytes;
        // No value means refused, which differs from an empty string: zero bytes of UTF8_STRING
        // are a valid empty text.
        std::optional<std::string> text;
    };
    // The s suffix keeps the NUL bytes inside a literal, which would otherwise end at the first
    // one. The UTF-16 row is split after \xFE because the following a would be read as another hex
    // digit. Its bytes FF FE mark little-endian order, then 61 00, 0D 00 and 0A 00 give "a\r\n".
    // In the UTF-16LE row, "a\0b"s is three bytes, one whole unit and half of another, so it is
    // refused.
    const std::vector<Case> cases = {
        {"UTF8_STRING with CR LF", "UTF8_STRING", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"bare text/plain is UTF-8, CR LF and a lone CR kept", "text/plain", "line \xC3\xA9\r\nnext\rlast\n",
         "line \xC3\xA9\r\nnext\rlast\n"},
        {"UTF-8 named quoted in odd case", "Text/Plain; CharSet=\"uTf-8\"", "caf\xC3\xA9\r\n\t ", "caf\xC3\xA9\r\n\t "},
        {"ISO-8859-1 converted", "text/plain;charset=ISO-8859-1", "caf\xE9 cr\xE8me\r\n", "caf\xC3\xA9 cr\xC3\xA8me\r\n"},
        {"ISO-8859-1 named in odd case", "text/plain;charset=iSo-8859-1", "\xC0 bient\xF4t", "\xC3\x80 bient\xC3\xB4t"},
        {"windows-1252's own letters", "text/plain;charset=windows-1252", "\x80 \x93q\x94",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"UTF-16 with its byte order mark, NUL bytes and all", "text/plain;charset=UTF-16", "\xFF\xFE" "a\0\r\0\n\0"s,
         "a\r\n"},
        {"STRING is ISO-8859-1", "STRING", "d\xE9j\xE0\r\n\tvu", "d\xC3\xA9j\xC3\xA0\r\n\tvu"},
        {"nothing offered is an empty text", "UTF8_STRING", "", ""},
        {"a terminating NUL the owner counted ends the text", "UTF8_STRING", "copied\0"s, "copied"},
        {"bad UTF-8 as UTF8_STRING", "UTF8_STRING", "caf\xE9", std::nullopt},
        {"bad UTF-8 as bare text/plain", "text/plain", "ab\xC3(", std::nullopt},
        {"an overlong sequence as named UTF-8", "text/plain;charset=utf-8", "\xC0\xAF", std::nullopt},
        {"a byte the charset does not define", "text/plain;charset=windows-1252", "a\x81", std::nullopt},
        {"a sequence cut short at the end", "text/plain;charset=UTF-16LE", "a\0b"s, std::nullopt},
        {"an unknown charset", "text/plain;charset=no-such-charset", "plain ascii", std::nullopt},
        {"a charset name carrying converter options", "text/plain;charset=\"ISO-8859-1//IGNORE\"", "a", std::nullopt},
        {"a target that is no text", "text/html", "<b>bold</b>", std::nullopt},
        {"an atom in the wrong case", "utf8_string", "text", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks refusal and exact bytes at once, so a changed line end
        // fails just as a lost character does.
        EXPECT_EQ(decode_text_target(c.target, c.bytes), c.text);
    }
}

// The choice needs both lists: a target must be offered by the owner and be loadable by the
// decoder.
TEST(ChooseImageTarget, AsksOnlyForAnImageTheOwnerListsAndTheDecoderReads) {
    // The last entry is loadable but does not begin with image/, so it shows that being loadable
    // is not enough by itself.
    const std::vector<std::string> loadable = {"image/png", "image/jpeg", "image/bmp", "image/x-bmp",
                                               "application/x-navi-animation"};
    struct Case {
        std::string name;
        std::vector<std::string> targets;
        std::optional<std::string> chosen;
    };
    // In the second row there is no PNG to prefer, image/tiff is not loadable, and image/x-bmp
    // therefore wins over the later image/jpeg.
    const std::vector<Case> cases = {
        {"PNG before the owner's first", {"TARGETS", "image/bmp", "image/png"}, "image/png"},
        {"the owner's first loadable one", {"image/tiff", "image/x-bmp", "image/jpeg"}, "image/x-bmp"},
        {"odd letter case", {"Image/JPEG"}, "Image/JPEG"},
        {"a text owner offers no image", {"TARGETS", "UTF8_STRING", "text/plain"}, std::nullopt},
        {"an image the decoder cannot read", {"image/tiff", "image/svg+xml"}, std::nullopt},
        {"a loadable type that is no image target", {"application/x-navi-animation"}, std::nullopt},
        {"no targets", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_image_target(c.targets, loadable), c.chosen) << c.name;
}

}  // namespace
}  // namespace brimel::platform
