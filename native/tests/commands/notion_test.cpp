// The commands notion_search_pages and notion_append_clip through the dispatcher, against a local
// fake of the Notion API: the requests as the server's log shows them, and the answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outbound/http_client.hpp"
#include "secrets/secrets_store.hpp"
#include "store/sqlite.hpp"
#include "support/client_error_text.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/fake_notion.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"
#include "util/guarded.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::FakeNotion;
using json = nlohmann::json;
using Reply = FakeNotion::Reply;

// The fake is built with this key and SetUp stores it in the app, so requests carry an accepted
// key until a test changes the stored one. Storing "secret_wrong" is how the tests reach the
// fake's 401.
constexpr const char* kKey = "secret_0123456789abcdef";
constexpr const char* kPage = "1a2b3c4d-0000-4000-8000-00000000abcd";
// The append path for kPage, used both as the target expected in the server's log and as the path
// on which tests queue replies.
const std::string kPagePath = std::string("/v1/blocks/") + kPage + "/children";

// The member order matters. The fake server comes first because base takes its address, and the
// app comes after both variables, so it is created with them set. Destruction runs backwards: the
// app goes first, then the variables, then the server.
class NotionCommands : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", kKey));
        // Registers kPage with the fake so that an append to it succeeds; tests that want a 404
        // register another id with add_unknown_page.
        notion.add_page(kPage);
    }
    // Writes the clip straight into the table and returns its id, "clip-1", then "clip-2" and so
    // on, so a test may add several without a clash. EXPECT is used because an ASSERT cannot stand
    // in a function that returns a value.
    std::string add_clip(const std::string& content) {
        const std::string id = "clip-" + std::to_string(++clips_);
        EXPECT_TRUE(store::execute(
            app->raw_db(), "INSERT INTO clips (id, content, content_type, created_at) VALUES (?1, ?2, 'text', 1)",
            {id, content}));
        return id;
    }
    Result<std::string> search(const std::string& query) {
        return call(*app, "notion_search_pages", {{"query", query}});
    }
    Result<std::string> append(const std::string& clip_id, const std::string& page_id = kPage) {
        return call(*app, "notion_append_clip", {{"clipId", clip_id}, {"pageId", page_id}});
    }

    FakeNotion notion{kKey};
    test::ScopedEnv test_mode{"BRIMEL_TEST_MODE", "1"};
    // Tests call base.set() long after the app exists and the next command goes to the new
    // address, so the commands must go on reading this variable at call time, not once at start.
    test::ScopedEnv base{"BRIMEL_NOTION_API_BASE", notion.base_url()};
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    int clips_ = 0;
};

// Search and append must send the same three headers, so both check them here. The key expected is
// kKey, which makes this unfit for a request sent after a test has stored another one.
void expect_notion_headers(const test::ScriptedHttpServer::Request& request) {
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(request.header("Notion-Version"), "2022-06-28");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

// The port is picked as an unused one, so a connection to it is refused rather than left to time
// out.
std::string closed_base() { return "http://127.0.0.1:" + std::to_string(test::unused_local_port()); }

using test::without_elapsed_time;
// The client's own error text for that URL.
std::string client_text(const std::string& url) {
    // The expected text comes from a real failing request, so the tests do not depend on libcurl's
    // exact wording. Post serves for append's PATCH too, because the connection fails before any
    // method is sent. The elapsed time is cut since two attempts may take different times.
    return without_elapsed_time(test::client_error_text({.method = outbound::HttpMethod::Post, .url = url}));
}

// --- search -------------------------------------------------------------------------------------

TEST_F(NotionCommands, SearchPostsTheQueryAndListsThePagesInTheReplysOrder) {
    // Eight entries go in and six come out. The one whose id is the number 42 and the one with no
    // id are dropped. A title is found under the property "title" or "Name"; under "Titel" it is
    // not, which gives "Untitled". A page without a url is kept with an empty one.
    json results = json::array({
        FakeNotion::page("p-title", "title", "Inbox \u2014 caf\u00e9"),
        FakeNotion::page("p-name", "Name", "Tasks"),
        FakeNotion::page("p-other", "Titel", "Hidden"),
        {{"object", "page"}, {"id", 42}, {"url", "https://n/42"}},
        FakeNotion::page("p-empty-array", "title", "x"),
        FakeNotion::page("p-empty-text", "title", ""),
        {{"object", "page"}, {"url", "https://n/none"}},
        {{"object", "page"}, {"id", "p-no-url"}, {"properties", json::object()}},
    });
    // Entry 4 is "p-empty-array". Its title property stays but holds no text piece, so the answer
    // is "Untitled", while "p-empty-text" has a title that is itself empty and keeps "".
    results[4]["properties"]["title"]["title"] = json::array();
    notion.set_results(results);

    auto answer = search("in\"box");
    ASSERT_TRUE(answer) << answer.error();
    // Compared as text rather than parsed, which also pins the key order, the compact form and
    // that non-ASCII characters are written as they are, not as escapes.
    EXPECT_EQ(*answer,
              R"([{"id":"p-title","title":"Inbox — café","url":"https://www.notion.so/p-title"},)"
              R"({"id":"p-name","title":"Tasks","url":"https://www.notion.so/p-name"},)"
              R"({"id":"p-other","title":"Untitled","url":"https://www.notion.so/p-other"},)"
              R"({"id":"p-empty-array","title":"Untitled","url":"https://www.notion.so/p-empty-array"},)"
              R"({"id":"p-empty-text","title":"","url":"https://www.notion.so/p-empty-text"},)"
              R"({"id":"p-no-url","title":"Untitled","url":""}])");

    const auto requests = notion.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/search");
    expect_notion_headers(requests[0]);
    // The quote typed in the query must arrive escaped inside the JSON string. The filter keeps
    // the search to pages, and the exact text pins the sorted keys.
    EXPECT_EQ(requests[0].body, R"({"filter":{"property":"object","value":"page"},"page_size":10,"query":"in\"box"})");
}

TEST_F(NotionCommands, SearchAsksForTenPages) {
    json results = json::array();
    // Two pages more than the limit are on offer, so an unlimited listing would give 12. Ending on
    // p10 shows that the first ten are the ones listed.
    for (int i = 1; i <= 12; ++i) results.push_back(FakeNotion::page("p" + std::to_string(i), "title", "T"));
    notion.set_results(results);
    auto answer = search("t");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(json::parse(*answer).size(), 10u);
    EXPECT_EQ(json::parse(*answer).back()["id"], "p10");
}

TEST_F(NotionCommands, AJsonReplyWithoutAResultsArrayListsNothing) {
    // A page that would match is on offer, so the empty list below can only come from the refusal,
    // not from a search with nothing to find.
    notion.set_results(json::array({FakeNotion::page("p1", "title", "T")}));
    // The fake's own refusal of a wrong key: a 401 error object.
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", "secret_wrong"));
    EXPECT_EQ(search("x").value_or("<failed>"), "[]");
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", kKey));

    // Search does not look at the status: the 400, 429 and 503 objects list nothing just as a 200
    // without results does. The last four are valid JSON of the wrong shape: results as an object,
    // results as null, an array at the top, and a bare string that merely reads "results". None of
    // them may become an error.
    const Reply replies[] = {
        FakeNotion::error_reply(400, "validation_error", "body failed validation"),
        FakeNotion::error_reply(429, "rate_limited", "You have been rate limited."),
        FakeNotion::error_reply(503, "service_unavailable", "Notion is unavailable."),
        {.status = 200, .body = R"({"object":"list","results":{"0":{"id":"p1"}}})"},
        {.status = 200, .body = R"({"object":"list","results":null})"},
        {.status = 200, .body = R"([{"id":"p1"}])"},
        {.status = 200, .body = "\"results\""},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        // Queued inside the loop, one reply per search, so each answer belongs to the body named
        // by the trace.
        notion.server().enqueue("POST", "/v1/search", reply);
        EXPECT_EQ(search("x").value_or("<failed>"), "[]");
    }
}

TEST_F(NotionCommands, AReplyThatIsNotJsonAnswersTheDecodingError) {
    // Here the body decides, not the status: the 502 page gives the same decoding error as an
    // empty or a cut-off 200. Only the start of the text is compared, since the parser's own
    // detail follows it.
    const Reply replies[] = {
        {.status = 502, .body = "<html>Bad Gateway</html>", .content_type = "text/html"},
        {.status = 200, .body = ""},
        {.status = 200, .body = R"({"results":[)"},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        notion.server().enqueue("POST", "/v1/search", reply);
        EXPECT_THAT(error_of(search("x")), testing::StartsWith("error decoding response body: "));
    }
}

TEST_F(NotionCommands, SearchWithoutAKeySendsNothing) {
    // One text serves every way of having no usable key: deleted, stored only under another name,
    // stored empty, or kept in a store that was never opened.
    const std::string no_key = "Notion API key not configured";
    ASSERT_TRUE(app->memory_secrets().delete_secret("notion_api_key"));
    EXPECT_EQ(error_of(search("x")), no_key);
    // Only its own name counts.
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", kKey));
    EXPECT_EQ(error_of(search("x")), no_key);
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", ""));
    EXPECT_EQ(error_of(search("x")), no_key);
    // From here the app has a store that was not opened. The caller still gets the missing key
    // text, not an error about the store.
    app->set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    EXPECT_EQ(error_of(search("x")), no_key);
    // Checked once at the end, so it covers all four attempts above.
    EXPECT_EQ(notion.request_count(), 0u);
}

TEST_F(NotionCommands, ARedirectIsNotFollowed) {
    const std::string elsewhere = notion.base_url() + "/elsewhere";
    // Both targets would answer with success. If the client followed the redirect, the search
    // would list "x" and the append would answer "null", so either slip shows in the answers
    // below.
    notion.server().route("POST", "/elsewhere", [](const auto&) { return Reply{.body = R"({"results":[{"id":"x"}]})"}; });
    notion.server().route("PATCH", "/elsewhere", [](const auto&) { return Reply{.status = 200}; });
    // A 307 asks the client to repeat the same method and body, so a followed redirect would reach
    // exactly the POST and PATCH routes above. The body is valid JSON without results, which is
    // why search answers an empty list and append quotes it.
    const Reply moved{.status = 307, .headers = {{"Location", elsewhere}}, .body = R"({"moved":true})"};

    notion.server().enqueue("POST", "/v1/search", moved);
    EXPECT_EQ(search("x").value_or("<failed>"), "[]");
    notion.server().enqueue("PATCH", kPagePath, moved);
    EXPECT_EQ(error_of(append(add_clip("x"))), R"(Notion API error 307 Temporary Redirect: {"moved":true})");
    // One request for each command; a followed redirect would have added more.
    EXPECT_EQ(notion.request_count(), 2u);
}

TEST_F(NotionCommands, ATransportFailureAnswersTheClientsOwnText) {
    // Kept in a variable because closed_base() may pick another port on a second call, and the
    // expected texts must name the port that the commands used.
    const std::string closed = closed_base();
    base.set(closed);
    const auto searched = search("x");
    const auto appended = append(add_clip("x"));
    ASSERT_FALSE(searched);
    ASSERT_FALSE(appended);
    EXPECT_EQ(without_elapsed_time(searched.error()), client_text(closed + "/v1/search"));
    EXPECT_EQ(without_elapsed_time(appended.error()), client_text(closed + kPagePath));
    // The two comparisons above would pass with any text both sides share; this one pins that it
    // really was a refused connection.
    EXPECT_THAT(appended.error(), testing::StartsWith("Failed to connect to 127.0.0.1 port "));
}

// --- append -------------------------------------------------------------------------------------

TEST_F(NotionCommands, AppendPatchesTheClipAsOneBlockAtThePagesEnd) {
    // The content holds quotes, a newline, a tab and a two-byte character: the first three must be
    // escaped in the JSON, the last sent as plain UTF-8.
    auto answer = append(add_clip("say \"hi\"\n\tcaf\u00e9"));
    ASSERT_TRUE(answer) << answer.error();
    // Success carries no data, so the answer is the JSON text null.
    EXPECT_EQ(*answer, "null");
    const auto requests = notion.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].target, kPagePath);
    expect_notion_headers(requests[0]);
    EXPECT_EQ(requests[0].body,
              R"({"children":[{"object":"block","paragraph":{"rich_text":[{"text":{"content":"say \"hi\"\n\tcafé"},)"
              R"("type":"text"}]},"type":"paragraph"}]})");
}

TEST_F(NotionCommands, LongClipsGoAsACalloutOfTheirFirstTwoThousandBytes) {
    // The limit counts bytes, not characters. Up to 2000 bytes the whole clip goes as a paragraph;
    // from 2001 on, its start goes as a callout.
    const std::string a1998(1998, 'a'), a1999(1999, 'a'), a2000(2000, 'a');
    auto rich_text = [](const std::string& text) {
        return json::array({json{{"type", "text"}, {"text", {{"content", text}}}}});
    };
    auto paragraph = [&](const std::string& text) {
        return json{{"object", "block"}, {"type", "paragraph"}, {"paragraph", {{"rich_text", rich_text(text)}}}};
    };
    auto callout = [&](const std::string& text) {
        return json{{"object", "block"},
                    {"type", "callout"},
                    {"callout", {{"rich_text", rich_text(text)}, {"icon", {{"emoji", "\U0001F4CB"}}}}}};
    };
    struct Case {
        const char* name;
        std::string content;
        json block;
    };
    // In the last case the two-byte character takes bytes 2000 and 2001. Cutting at 2000 would
    // split it, so the cut moves back to 1999 bytes and the callout holds the letters alone. In
    // the third case the same character ends exactly on byte 2000 and the clip stays whole.
    const Case cases[] = {
        {"empty", "", paragraph("")},
        {"2000 bytes", a2000, paragraph(a2000)},
        {"2000 bytes ending in a two-byte character", a1998 + "\u00e9", paragraph(a1998 + "\u00e9")},
        {"2001 bytes", a2000 + "b", callout(a2000)},
        {"a two-byte character across the cut", a1999 + "\u00e9" + std::string(500, 'z'), callout(a1999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps its log to one request, so requests[0] is this case's. It
        // dies with the iteration, so base must be pointed at the next one before anything more is
        // sent.
        FakeNotion page_host{kKey};
        page_host.add_page(kPage);
        base.set(page_host.base_url());
        ASSERT_EQ(append(add_clip(c.content)).value_or("<failed>"), "null");
        const auto requests = page_host.requests();
        ASSERT_EQ(requests.size(), 1u);
        expect_notion_headers(requests[0]);
        // Parsed before comparing, so key order plays no part here; the exact text is pinned by
        // the test before.
        EXPECT_EQ(json::parse(requests[0].body), json({{"children", json::array({c.block})}}));
    }
}

TEST_F(NotionCommands, AMissingClipAnswersFirstEvenWithoutAKey) {
    // The clip is looked up before the key is read, so a missing clip gives the same text with a
    // key, without one and with an unopened store.
    EXPECT_EQ(error_of(append("no-such-clip")), store::kNoRowsText);
    ASSERT_TRUE(app->memory_secrets().delete_secret("notion_api_key"));
    EXPECT_EQ(error_of(append("no-such-clip")), "Query returned no rows");
    app->set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
    EXPECT_EQ(error_of(append("no-such-clip")), "Query returned no rows");
    // With a clip that exists, the same app gets as far as the key check, which shows that the
    // answers above came from the lookup.
    EXPECT_EQ(error_of(append(add_clip("x"))), "Notion API key not configured");
    EXPECT_EQ(notion.request_count(), 0u);
}

TEST_F(NotionCommands, ASecretClipIsRefusedAndNothingIsSent) {
    const std::string id = add_clip("correct horse battery staple");
    // The flag lives in the clip's row and is read at each append, so changing it by SQL is enough
    // to switch the refusal on here and off again below.
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET is_secret = 1 WHERE id = ?1", {id}));
    const std::string refused = "Clip secret: il n'est jamais envoye a Notion";
    EXPECT_EQ(error_of(append(id)), refused);
    ASSERT_TRUE(app->memory_secrets().delete_secret("notion_api_key"));
    EXPECT_EQ(error_of(append(id)), refused) << "refused before the key is looked at";
    EXPECT_EQ(notion.request_count(), 0u);

    // Once marked safe it is an ordinary clip again.
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", kKey));
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET is_secret = 0 WHERE id = ?1", {id}));
    EXPECT_EQ(append(id).value_or("<failed>"), "null");
    EXPECT_EQ(notion.request_count(), 1u);
}

TEST_F(NotionCommands, AppendWithoutAKeySendsNothing) {
    const std::string id = add_clip("x");
    // An empty key counts as no key, and must not go out as a bare "Bearer ".
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", ""));
    EXPECT_EQ(error_of(append(id)), "Notion API key not configured");
    ASSERT_TRUE(app->memory_secrets().delete_secret("notion_api_key"));
    EXPECT_EQ(error_of(append(id)), "Notion API key not configured");
    EXPECT_EQ(notion.request_count(), 0u);
}

TEST_F(NotionCommands, APoisonedLockAnswersItsText) {
    const std::string id = add_clip("x");
    // Poisoned only after the clip is stored, so the lookup would succeed and the text can only
    // come from the lock.
    app->db().mark_poisoned();
    EXPECT_EQ(error_of(append(id)), kPoisonedLockText);
    EXPECT_EQ(notion.request_count(), 0u);
}

TEST_F(NotionCommands, AStatusOutsideTwoHundredAnswersItWithTheReplyBody) {
    const std::string id = add_clip("x");
    notion.add_unknown_page("missing");
    // Rebuilt here in full so that the answer can be checked to carry the reply's body unchanged.
    const Reply unknown = FakeNotion::error_reply(
        404, "object_not_found",
        "Could not find block with ID: missing. Make sure the relevant pages and databases are shared with your "
        "integration.");
    EXPECT_EQ(error_of(append(id, "missing")), "Notion API error 404 Not Found: " + unknown.body);

    // The clip and the page are both good, so the 401 comes from the key alone.
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", "secret_wrong"));
    EXPECT_EQ(error_of(append(id)),
              "Notion API error 401 Unauthorized: " + FakeNotion::error_reply(401, "unauthorized", "API token is invalid.").body);
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", kKey));

    struct Case {
        Reply reply;
        std::string answer;
    };
    const Reply invalid = FakeNotion::error_reply(400, "validation_error", "body failed validation: body.children.");
    // The answer is the status code, its standard phrase, a colon and the raw body. A code without
    // a standard phrase, such as 599, gets a placeholder. An empty body leaves the text ending in
    // a colon and a space, and an HTML body is copied without being parsed.
    const Case cases[] = {
        {invalid, "Notion API error 400 Bad Request: " + invalid.body},
        {{.status = 599, .body = "odd"}, "Notion API error 599 <unknown status code>: odd"},
        {{.status = 500, .body = ""}, "Notion API error 500 Internal Server Error: "},
        {{.status = 502, .body = "<html>caf\u00e9</html>", .content_type = "text/html"},
         "Notion API error 502 Bad Gateway: <html>caf\u00e9</html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        notion.server().enqueue("PATCH", kPagePath, c.reply);
        EXPECT_EQ(error_of(append(id)), c.answer);
    }
    // Both ends of the success range are tried. Append judges by the status alone, so a body that
    // is not JSON does no harm here, unlike in search.
    for (int status : {200, 201, 204, 299}) {
        SCOPED_TRACE(status);
        notion.server().enqueue("PATCH", kPagePath, {.status = status, .body = "not json"});
        EXPECT_EQ(append(id).value_or("<failed>"), "null");
    }
    // One for the unknown page, one for the wrong key, four from the cases and four from the
    // success statuses.
    EXPECT_EQ(notion.request_count(), 10u);  // one each, none retried
}

TEST_F(NotionCommands, ThePageIdArrivesPercentEncodedInOneSegment) {
    const std::string id = add_clip("x");
    struct Case {
        std::string page_id, segment;
    };
    // The id comes from the caller, so it must not be able to change the path. Dots are encoded as
    // well, because a plain ".." segment would be resolved away and lead to another endpoint; "?"
    // and "#" would otherwise start a query or a fragment.
    const Case cases[] = {
        {"../users", "%2E%2E%2Fusers"},
        {"..", "%2E%2E"},
        {"p?page_size=100", "p%3Fpage_size%3D100"},
        {"a/b#c", "a%2Fb%23c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_id);
        // The page is registered in its encoded form, the form in which the path reaches the fake.
        notion.add_page(c.segment);
        EXPECT_EQ(append(id, c.page_id).value_or("<failed>"), "null");
        EXPECT_EQ(notion.requests().back().target, "/v1/blocks/" + c.segment + "/children");
    }
    // An empty id leaves an empty segment, which no page has.
    notion.add_unknown_page("");
    EXPECT_THAT(error_of(append(id, "")), testing::StartsWith("Notion API error 404 Not Found: "));
    // Both slashes remain, so the empty id does not turn the request into one for another path.
    EXPECT_EQ(notion.requests().back().target, "/v1/blocks//children");
}

TEST_F(NotionCommands, TheDatabaseLockIsFreeWhileTheAppendIsOnItsWay) {
    // Were the lock still held, this handler would wait for it past the request's time-out.
    notion.server().route("PATCH", "/v1/blocks/probe/children", [this](const auto&) {
        // Taken while the command is still waiting for its reply, and released when the handler
        // returns.
        auto guard = app->db().lock_even_if_poisoned();
        return Reply{.status = 200};
    });
    // The route above answers for "probe", so the page needs no add_page. A lock kept across the
    // request would end in a time-out and show as "<failed>".
    EXPECT_EQ(append(add_clip("x"), "probe").value_or("<failed>"), "null");
}

}  // namespace
}  // namespace brimel::commands
