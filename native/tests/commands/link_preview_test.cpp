// The command fetch_og through the dispatcher, against local pages: what it sends, how it reads
// any reply's body (its character set, its size, its status), and the client's own failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outbound/http_client.hpp"
#include "support/client_error_text.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::ScriptedHttpServer;
using testing::HasSubstr;
using Reply = ScriptedHttpServer::Reply;

constexpr size_t kCap = 5 * 1024 * 1024;

Reply html(std::string body, int status = 200) {
    return {.status = status, .body = std::move(body), .content_type = "text/html; charset=utf-8"};
}

class FetchOg : public testing::Test {
protected:
    void serve(const std::string& path, Reply reply) {
        server.route("GET", path, [reply = std::move(reply)](const auto&) { return reply; });
    }
    Result<std::string> fetch(const std::string& url) { return call(*app, "fetch_og", {{"url", url}}); }
    // One value of the answer, or the error marked as such.
    std::string value_of(const std::string& url, const char* key) {
        auto answer = fetch(url);
        if (!answer) return "<error " + answer.error() + ">";
        return SortedJson::parse(*answer).at(key).get<std::string>();
    }

    ScriptedHttpServer server;
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
};

// The client's own error text for a plain GET of that URL, with libcurl's elapsed time left out.
std::string client_text(const std::string& url, long max_redirects = outbound::kMaxRedirects) {
    return test::client_error_text({.url = url, .max_redirects = max_redirects});
}
using test::without_elapsed_time;

TEST_F(FetchOg, AnswersTheFourValuesAsTextsWithSortedKeys) {
    serve("/full", html(R"(<head><meta property="og:site_name" content="Site">)"
                        R"(<meta property="og:title" content="Tom &amp; Jerry"><meta property='og:description' )"
                        R"(content="Cat and mouse"><meta name="twitter:image" content="/img/c.png"></head>)"));
    serve("/card", html(R"(<meta name="twitter:title" content="Card"><meta name="description" content=" D ">)"
                        "<title>Ignored</title>"));
    serve("/bare", html("<title>\n  Just a title\t</title>"));
    serve("/none", html("<p>nothing here</p>"));
    struct Case {
        std::string path;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"/full", R"({"description":"Cat and mouse","image":"/img/c.png","site_name":"Site","title":"Tom &amp; Jerry"})"},
        {"/card", R"({"description":" D ","image":"","site_name":"","title":"Card"})"},
        {"/bare", R"({"description":"","image":"","site_name":"","title":"Just a title"})"},
        {"/none", R"({"description":"","image":"","site_name":"","title":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fetch(server.url(c.path)).value_or("<failed>"), c.answer);
    }
}

TEST_F(FetchOg, TheRequestIsOneGetOfTheUrlAsGivenWithTheUserAgent) {
    serve("/p", html("<title>t</title>"));
    ASSERT_TRUE(fetch(server.url("/p?q=a%20b&x=1")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/p?q=a%20b&x=1");
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 Brimel/1.1");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(FetchOg, AnyStatusGivesAPreviewFromItsBody) {
    const std::string page = R"(<meta property="og:title" content="Gone"><meta name="description" content="Sorry">)";
    for (int status : {404, 410, 500, 503}) {
        SCOPED_TRACE(status);
        serve("/error", html(page, status));
        EXPECT_EQ(fetch(server.url("/error")).value_or("<failed>"),
                  R"({"description":"Sorry","image":"","site_name":"","title":"Gone"})");
    }
    serve("/empty", {.status = 204, .content_type = ""});
    EXPECT_EQ(fetch(server.url("/empty")).value_or("<failed>"),
              R"({"description":"","image":"","site_name":"","title":""})");
}

TEST_F(FetchOg, TheBodyIsDecodedInTheCharsetOfItsContentType) {
    // "é" as 0xE9, and 0x80, which is "€" as browsers read latin-1 labels.
    const std::string latin = "<title>caf\xE9 \x80</title>";
    const std::string utf8 = "<title>caf\u00e9 \u20ac</title>";
    struct Case {
        std::string content_type;
        std::string body;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"text/html; charset=ISO-8859-1", latin, "caf\u00e9 \u20ac"},
        {"text/html; charset=windows-1252", latin, "caf\u00e9 \u20ac"},
        {"text/html; charset=\"iso-8859-1\"", latin, "caf\u00e9 \u20ac"},
        {"text/html;CHARSET=Latin1", latin, "caf\u00e9 \u20ac"},
        {"text/html", latin, "caf\ufffd \ufffd"},
        {"", latin, "caf\ufffd \ufffd"},
        {"text/html; charset=utf-8", latin, "caf\ufffd \ufffd"},
        {"text/html; charset=no-such-charset", latin, "caf\ufffd \ufffd"},
        {"text/html", utf8, "caf\u00e9 \u20ac"},
        {"text/html; charset=koi8-r", "<title>\xF0\xD2\xC9\xD7\xC5\xD4</title>", "\u041f\u0440\u0438\u0432\u0435\u0442"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type + " " + c.title);
        serve("/page", {.body = c.body, .content_type = c.content_type});
        EXPECT_EQ(value_of(server.url("/page"), "title"), c.title);
    }
}

// A 50 MB page: a value whose closing quote is the cap's last byte is read, one a byte further is
// not, and nothing beyond the cap is, with or without a Content-Length.
TEST_F(FetchOg, ALargePageIsReadUpToTheCapAndPreviewedFromThat) {
    const std::string head = R"(<meta property="og:title" content="Big">)";
    const std::string edge = R"(<meta name="description" content="edge")";
    const std::string beyond = R"(><meta property="og:site_name" content="Beyond">)";
    auto page = [&](size_t edge_end) {
        std::string body = head + std::string(edge_end - head.size() - edge.size(), ' ') + edge;
        body += beyond;
        // Past the cap the reader stops: a megabyte more shows that as well as fifty would, and
        // keeps the local server's copies small enough for a busy machine to serve within the
        // five seconds a preview may take.
        body.resize(kCap + 1024 * 1024, ' ');
        return body;
    };
    struct Case {
        std::string name;
        size_t edge_end;
        bool chunked;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"ends on the cap", kCap, false, R"({"description":"edge","image":"","site_name":"","title":"Big"})"},
        {"one byte past the cap", kCap + 1, false, R"({"description":"","image":"","site_name":"","title":"Big"})"},
        {"chunked, ends on the cap", kCap, true, R"({"description":"edge","image":"","site_name":"","title":"Big"})"},
        {"chunked, one byte past", kCap + 1, true, R"({"description":"","image":"","site_name":"","title":"Big"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = html(page(c.edge_end));
        if (c.chunked) reply.headers = {{"Transfer-Encoding", "chunked"}};
        serve("/big", std::move(reply));
        EXPECT_EQ(fetch(server.url("/big")).value_or("<failed>"), c.answer);
    }
}

TEST_F(FetchOg, FiveRedirectsAreFollowedAndASixthIsRefused) {
    // /chainN/i redirects to /chainN/i+1 up to N; /chainN/N is the page.
    auto chain = [&](int length) {
        const std::string base = "/chain" + std::to_string(length) + "/";
        for (int i = 0; i < length; ++i)
            serve(base + std::to_string(i), {.status = i % 2 ? 301 : 302,
                                             .headers = {{"Location", base + std::to_string(i + 1)}},
                                             .content_type = ""});
        serve(base + std::to_string(length), html("<title>Arrived</title>"));
        return server.url(base + "0");
    };
    EXPECT_EQ(value_of(chain(5), "title"), "Arrived");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& request : requests) EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 Brimel/1.1");
    EXPECT_EQ(requests.back().path, "/chain5/5");

    const std::string six = chain(6);
    auto refused = fetch(six);
    ASSERT_FALSE(refused);
    EXPECT_EQ(server.request_count(), 12u);  // the sixth redirect's target was not asked
    EXPECT_EQ(refused.error(), client_text(six, 5));
    EXPECT_THAT(refused.error(), HasSubstr("redirect"));
}

TEST_F(FetchOg, AServerThatNeverAnswersGivesTheClientsTimeOutAfterFiveSeconds) {
    serve("/silent", {.never_answer = true});
    const std::string error = error_of(fetch(server.url("/silent")));
    std::smatch elapsed;
    ASSERT_TRUE(std::regex_match(error, elapsed, std::regex("Operation timed out after ([0-9]+) milliseconds.*")))
        << error;
    EXPECT_GE(std::stol(elapsed[1]), 5000);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(FetchOg, OtherSchemesAndTransportFailuresAnswerTheClientsOwnText) {
    const std::string port = std::to_string(server.port());
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/";
    for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1:9/"),
                                   "ftp://127.0.0.1:" + port + "/", std::string("not a url"), closed}) {
        SCOPED_TRACE(url);
        auto answer = fetch(url);
        ASSERT_FALSE(answer);
        EXPECT_EQ(without_elapsed_time(answer.error()), without_elapsed_time(client_text(url)));
        EXPECT_THAT(answer.error(), testing::Not(HasSubstr("root:")));
    }
    EXPECT_THAT(error_of(fetch("file:///etc/passwd")), HasSubstr("\"file\""));
    EXPECT_THAT(error_of(fetch(closed)), testing::StartsWith("Failed to connect to 127.0.0.1 port "));
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace brimel::commands
