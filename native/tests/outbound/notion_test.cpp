// The Notion requests' pure parts: addresses, headers, the search body, reading one search result
// and the block a clip becomes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outbound/notion.hpp"
#include "support/scoped_env.hpp"

namespace brimel::outbound {
namespace {

using test::ScopedEnv;

TEST(NotionAddress, OnlyTestModeMayPointAtAnotherServer) {
    ScopedEnv base{"BRIMEL_NOTION_API_BASE", "http://127.0.0.1:9"};
    {
        ScopedEnv mode{"BRIMEL_TEST_MODE", std::nullopt};
        EXPECT_EQ(notion_search_url(), "https://api.notion.com/v1/search");
        EXPECT_EQ(notion_append_url("p1"), "https://api.notion.com/v1/blocks/p1/children");
    }
    ScopedEnv mode{"BRIMEL_TEST_MODE", "1"};
    EXPECT_EQ(notion_search_url(), "http://127.0.0.1:9/v1/search");
    base.set("");
    EXPECT_EQ(notion_search_url(), "https://api.notion.com/v1/search");
}

TEST(NotionAddress, ThePageIdStaysInOneSegment) {
    ScopedEnv mode{"BRIMEL_TEST_MODE", std::nullopt};
    struct Case {
        std::string id, segment;
    };
    const Case cases[] = {
        {"1a2b3c4d-0000-4000-8000-00000000abcd", "1a2b3c4d-0000-4000-8000-00000000abcd"},
        {"", ""},
        {"../../v1/users", "%2E%2E%2F%2E%2E%2Fv1%2Fusers"},
        {"p?filter=x#top", "p%3Ffilter%3Dx%23top"},
        {"..", "%2E%2E"},
        {"caf\u00e9 page", "caf%C3%A9%20page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(notion_append_url(c.id), "https://api.notion.com/v1/blocks/" + c.segment + "/children");
    }
}

TEST(NotionRequest, HeadersAndSearchBody) {
    const auto headers = notion_headers("secret_abc");
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].name + ": " + headers[0].value, "Authorization: Bearer secret_abc");
    EXPECT_EQ(headers[1].name + ": " + headers[1].value, "Notion-Version: 2022-06-28");
    EXPECT_EQ(headers[2].name + ": " + headers[2].value, "Content-Type: application/json");

    EXPECT_EQ(notion_search_body("Meeting \"notes\" \u2014 caf\u00e9"),
              "{\"filter\":{\"property\":\"object\",\"value\":\"page\"},\"page_size\":10,"
              "\"query\":\"Meeting \\\"notes\\\" \u2014 caf\u00e9\"}");
    EXPECT_EQ(notion_search_body(""), R"({"filter":{"property":"object","value":"page"},"page_size":10,"query":""})");
}

TEST(NotionPageFromResult, IdTitleAndUrlByTheirPaths) {
    struct Case {
        const char* name;
        const char* result;
        std::optional<store::NotionPage> page;
    };
    const Case cases[] = {
        {"title property",
         R"({"id":"p1","url":"https://n/p1","properties":{"title":{"title":[{"plain_text":"Inbox"},{"plain_text":"!"}]}}})",
         store::NotionPage{"p1", "Inbox", "https://n/p1"}},
        {"Name property", R"({"id":"p2","url":"u","properties":{"Name":{"title":[{"plain_text":"Tasks"}]}}})",
         store::NotionPage{"p2", "Tasks", "u"}},
        {"title wins over Name",
         R"({"id":"p3","properties":{"Name":{"title":[{"plain_text":"B"}]},"title":{"title":[{"plain_text":"A"}]}}})",
         store::NotionPage{"p3", "A", ""}},
        {"an empty title array falls to Name",
         R"({"id":"p4","properties":{"title":{"title":[]},"Name":{"title":[{"plain_text":"N"}]}}})",
         store::NotionPage{"p4", "N", ""}},
        {"a title of another name", R"({"id":"p5","properties":{"Titel":{"title":[{"plain_text":"X"}]}}})",
         store::NotionPage{"p5", "Untitled", ""}},
        {"empty title array", R"({"id":"p6","properties":{"title":{"title":[]}}})",
         store::NotionPage{"p6", "Untitled", ""}},
        {"empty plain_text", R"({"id":"p7","properties":{"title":{"title":[{"plain_text":""}]}}})",
         store::NotionPage{"p7", "", ""}},
        {"plain_text not a text", R"({"id":"p8","properties":{"title":{"title":[{"plain_text":5}]}}})",
         store::NotionPage{"p8", "Untitled", ""}},
        {"title not an array", R"({"id":"p9","properties":{"title":{"title":{"plain_text":"T"}}}})",
         store::NotionPage{"p9", "Untitled", ""}},
        {"properties not an object", R"({"id":"p10","properties":[1],"url":null})",
         store::NotionPage{"p10", "Untitled", ""}},
        {"url not a text", R"({"id":"p11","url":42})", store::NotionPage{"p11", "Untitled", ""}},
        {"numeric id", R"({"id":12,"url":"u"})", std::nullopt},
        {"no id", R"({"url":"u","properties":{"title":{"title":[{"plain_text":"T"}]}}})", std::nullopt},
        {"not an object", R"("p12")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = notion_page_from_result(SortedJson::parse(c.result));
        ASSERT_EQ(page.has_value(), c.page.has_value());
        if (!page) continue;
        EXPECT_EQ(page->id, c.page->id);
        EXPECT_EQ(page->title, c.page->title);
        EXPECT_EQ(page->url, c.page->url);
    }
}

std::string paragraph(const std::string& text) {
    return R"({"object":"block","paragraph":{"rich_text":[{"text":{"content":")" + text +
           R"("},"type":"text"}]},"type":"paragraph"})";
}
std::string callout(const std::string& text) {
    return R"({"callout":{"icon":{"emoji":"📋"},"rich_text":[{"text":{"content":")" + text +
           R"("},"type":"text"}]},"object":"block","type":"callout"})";
}

TEST(NotionBlockForClip, AParagraphUpToTheBudgetElseACalloutOfItsFirstBytes) {
    const std::string a1998(1998, 'a'), a1999(1999, 'a'), a2000(2000, 'a');
    struct Case {
        const char* name;
        std::string content, block;
    };
    const Case cases[] = {
        {"empty", "", paragraph("")},
        {"escaped", "line\n\"q\"", paragraph("line\\n\\\"q\\\"")},
        {"2000 bytes", a2000, paragraph(a2000)},
        {"2000 bytes ending in a two-byte character", a1998 + "\u00e9", paragraph(a1998 + "\u00e9")},
        {"2001 bytes", a2000 + "b", callout(a2000)},
        {"a two-byte character across the cut", a1999 + "\u00e9", callout(a1999)},
        {"a three-byte character across the cut", a1998 + "\u20ac", callout(a1998)},
        {"a four-byte character ending on the cut", a1998.substr(2) + "\U0001F600" + "z", callout(a1998.substr(2) + "\U0001F600")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_json_text(notion_block_for_clip(c.content)), c.block);
    }
    EXPECT_EQ(notion_append_body("hi"), "{\"children\":[" + paragraph("hi") + "]}");
}

}  // namespace
}  // namespace brimel::outbound
