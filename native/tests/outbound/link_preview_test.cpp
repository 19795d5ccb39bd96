// The extraction rules as tables: the meta patterns with their exact bytes and their order, the
// title element, and the lookups behind each of the four values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outbound/link_preview.hpp"

namespace brimel::outbound {
namespace {

struct Found {
    std::string name;
    std::string page;
    std::optional<std::string> value;
};

std::optional<std::string> owned(std::optional<std::string_view> v) {
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

TEST(OgMeta, ThePatternsAreExactBytesAndTheContentIsTheNextOneAnywhere) {
    const std::vector<Found> cases = {
        {"property in double quotes", R"(<meta property="og:title" content="A">)", "A"},
        {"property in single quotes", R"(<meta property='og:title' content="A">)", "A"},
        {"name in double quotes", R"(<meta name="og:title" content="A">)", "A"},
        {"name in single quotes is no pattern", R"(<meta name='og:title' content="A">)", std::nullopt},
        {"content before the property: the next content after it",
         R"(<meta content="Own" property="og:title"><meta name="x" content="Next">)", "Next"},
        {"content before the property and none after", R"(<meta content="Own" property="og:title">)", std::nullopt},
        {"content in single quotes", R"(<meta property="og:title" content='A'>)", std::nullopt},
        {"content in single quotes, a later one in double quotes",
         R"(<meta property="og:title" content='A'><p content="B">)", "B"},
        {"attribute name in capitals", R"(<meta PROPERTY="og:title" content="A">)", std::nullopt},
        {"key in capitals", R"(<meta property="OG:TITLE" content="A">)", std::nullopt},
        {"content in capitals", R"(<meta property="og:title" CONTENT="A">)", std::nullopt},
        {"blanks around the property's equals sign", R"(<meta property = "og:title" content="A">)", std::nullopt},
        {"blank after the content's equals sign", R"(<meta property="og:title" content= "A">)", std::nullopt},
        {"a longer key that starts with the key", R"(<meta property="og:title:alt" content="A">)", std::nullopt},
        {"empty content", R"(<meta property="og:title" content="">)", ""},
        {"not trimmed", "<meta property=\"og:title\" content=\" \tA \">", " \tA "},
        {"references not decoded", R"(<meta property="og:title" content="Tom &amp; Jerry &#233;">)",
         "Tom &amp; Jerry &#233;"},
        {"up to the next double quote, across a tag's end",
         R"(<meta property="og:title" content="a>b<c">)", "a>b<c"},
        {"the first occurrence wins",
         R"(<meta property="og:title" content="first"><meta property="og:title" content="second">)", "first"},
        {"the first pattern wins wherever the others stand",
         R"(<meta name="og:title" content="N"><meta property='og:title' content="S">)"
         R"(<meta property="og:title" content="D">)",
         "D"},
        {"the second before the third", R"(<meta name="og:title" content="N"><meta property='og:title' content="S">)",
         "S"},
        {"no content after the first pattern: the second is tried",
         R"(<meta property='og:title' content="S"><meta property="og:title">)", "S"},
        {"no closing quote after the content: the next pattern is tried",
         R"(<meta name="og:title" content="N"><meta property="og:title" content="open)", "N"},
        {"a data- attribute matches the name pattern", R"(<div data-name="og:title" content="D">)", "D"},
        {"no such key", R"(<meta property="og:description" content="A">)", std::nullopt},
        {"empty page", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(owned(extract_og_meta(c.page, "og:title")), c.value);
    }
}

TEST(HtmlTitle, TheFirstTitleElementTrimmedOfUnicodeWhiteSpace) {
    const std::vector<Found> cases = {
        {"blanks around", "<title> Hello </title>", "Hello"},
        {"with attributes", R"(<title lang="en" data-x="1">Hello</title>)", "Hello"},
        {"every kind of white space",
         "<title>\t\n\r\v\f \u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000Hi there"
         "\u3000\n</title>",
         "Hi there"},
        {"not white space: zero width and byte order mark stay", "<title>\u200bHi\ufeff</title>",
         "\u200bHi\ufeff"},
        {"empty counts as found", "<title></title>", ""},
        {"blank only counts as found", "<title>  \n </title>", ""},
        {"references not decoded", "<title>A &amp; B</title>", "A &amp; B"},
        {"inner tags kept", "<title><b>x</b></title>", "<b>x</b>"},
        {"the first one", "<title>one</title><title>two</title>", "one"},
        {"capitals are not found", "<TITLE>Hello</TITLE>", std::nullopt},
        {"closing tag in capitals", "<title>Hello</TITLE>", std::nullopt},
        {"no closing tag", "<title>Hello", std::nullopt},
        {"no end of the opening tag", "<title", std::nullopt},
        {"none", "<html><body>Hello</body></html>", std::nullopt},
        {"a tag that starts with title: a plain substring", "<titlebar>Bar</title>", "Bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(owned(extract_html_title(c.page)), c.value);
    }
}

std::string values(const LinkPreview& p) {
    return "title=" + p.title + "|description=" + p.description + "|image=" + p.image + "|site_name=" + p.site_name;
}

TEST(LinkPreviewLookups, EachValueTakesTheFirstLookupThatFindsOneEvenAnEmptyOne) {
    struct Case {
        std::string name;
        std::string page;
        std::string values;
    };
    const std::vector<Case> cases = {
        {"Open Graph tags",
         R"(<meta property="og:title" content="T"><meta property="og:description" content="D">)"
         R"(<meta property="og:image" content="/i.png"><meta property="og:site_name" content="S"><title>E</title>)",
         "title=T|description=D|image=/i.png|site_name=S"},
        {"Twitter card and the description tag when no Open Graph tag exists",
         R"(<meta name="twitter:title" content="TT"><meta name="description" content="DD">)"
         R"(<meta name="twitter:image" content="https://x/i.png"><title>E</title>)",
         "title=TT|description=DD|image=https://x/i.png|site_name="},
        {"the title element last", "<head><title>\n  Only the title  \n</title></head>",
         "title=Only the title|description=|image=|site_name="},
        {"Open Graph before Twitter, whatever the order in the page",
         R"(<meta name="twitter:title" content="TT"><meta name="twitter:image" content="TI">)"
         R"(<meta property="og:title" content="T"><meta property="og:image" content="I">)",
         "title=T|description=|image=I|site_name="},
        {"an empty og:title stops the title's lookups",
         R"(<meta property="og:title" content=""><meta name="twitter:title" content="TT"><title>E</title>)",
         "title=|description=|image=|site_name="},
        {"an empty title element is found too", R"(<title> </title><meta name="twitter:image" content="">)",
         "title=|description=|image=|site_name="},
        {"an empty og:description stops the description's lookups",
         R"(<meta property="og:description" content=""><meta name="description" content="DD">)",
         "title=|description=|image=|site_name="},
        {"og:image's width tag is another key",
         R"(<meta property="og:image:width" content="800"><meta property="og:image" content="i.png">)",
         "title=|description=|image=i.png|site_name="},
        {"og:site_name has no fallback", R"(<meta name="application-name" content="App"><title>T</title>)",
         "title=T|description=|image=|site_name="},
        {"nothing at all", "<p>plain</p>", "title=|description=|image=|site_name="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(values(read_link_preview(c.page)), c.values);
    }
}

}  // namespace
}  // namespace brimel::outbound
