// The command fetch_og through the dispatcher, against local pages: what it sends, how it reads
// any reply's body (its character set, its size, its status), the client's own failures, and the
// refusal of local addresses that only the test mode's one named endpoint escapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outbound/http_client.hpp"
#include "support/client_error_text.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::ScopedEnv;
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
    // The local page server stands in for a public one.
    ScopedEnv test_mode{"BRIMEL_TEST_MODE", "1"};
    ScopedEnv endpoint{"BRIMEL_TEST_PREVIEW_HOST", "127.0.0.1:" + std::to_string(server.port())};
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
};

std::string refused(const std::string& endpoint) { return outbound::kNonPublicAddressText + endpoint; }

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
    const std::string closed_port = std::to_string(test::unused_local_port());
    const std::string closed = "http://127.0.0.1:" + closed_port + "/";
    ScopedEnv closed_endpoint{"BRIMEL_TEST_PREVIEW_HOST", "127.0.0.1:" + closed_port};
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

TEST_F(FetchOg, ALocalPageIsRefusedUnlessTheTestModeNamesItsEndpoint) {
    serve("/p", html("<title>Local</title>"));
    const std::string own = "127.0.0.1:" + std::to_string(server.port());
    const std::string url = server.url("/p");
    EXPECT_EQ(value_of(url, "title"), "Local");
    struct Case {
        std::string name;
        std::optional<std::string> test_mode;
        std::optional<std::string> endpoint;
    };
    const std::vector<Case> cases = {
        {"no variable", "1", std::nullopt},
        {"an empty variable", "1", ""},
        {"another port", "1", "127.0.0.1:" + std::to_string(test::unused_local_port())},
        {"the host without its port", "1", "127.0.0.1"},
        {"the right endpoint outside test mode", std::nullopt, own},
        {"the right endpoint with test mode off", "0", own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv mode{"BRIMEL_TEST_MODE", c.test_mode}, allowed{"BRIMEL_TEST_PREVIEW_HOST", c.endpoint};
        EXPECT_EQ(error_of(fetch(url)), refused(own));
    }
    // The same machine by other addresses than the one named.
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(error_of(fetch("http://[::1]:" + port + "/p")), refused("[::1]:" + port));
    EXPECT_EQ(error_of(fetch("http://0.0.0.0:" + port + "/p")), refused("0.0.0.0:" + port));
    EXPECT_EQ(error_of(fetch("http://127.0.0.2:" + port + "/p")), refused("127.0.0.2:" + port));
    EXPECT_EQ(server.request_count(), 1u);  // only the allowed fetch reached the server
}

// A chain that starts on the allowed endpoint, standing in for a public site, and is sent on to
// another local service: the hop to it is refused, however many hops come first and whatever
// name it goes by.
TEST_F(FetchOg, ARedirectToALocalAddressIsRefusedAtThatHop) {
    ScriptedHttpServer local_service;
    local_service.route("GET", "/admin", [](const auto&) { return html("<title>Internal</title>"); });
    const std::string service = "127.0.0.1:" + std::to_string(local_service.port());
    const std::string port = std::to_string(local_service.port());
    auto redirect = [](const std::string& to) {
        return Reply{.status = 302, .headers = {{"Location", to}}, .content_type = ""};
    };
    serve("/to-ip", redirect("http://" + service + "/admin"));
    serve("/to-localhost", redirect("http://localhost:" + port + "/admin"));
    serve("/to-mapped", redirect("http://[::ffff:127.0.0.1]:" + port + "/admin"));
    serve("/hop/1", redirect("/hop/2"));
    serve("/hop/2", redirect("/to-ip"));

    EXPECT_EQ(error_of(fetch(server.url("/to-ip"))), refused(service));
    EXPECT_EQ(error_of(fetch(server.url("/hop/1"))), refused(service));
    EXPECT_EQ(error_of(fetch(server.url("/to-mapped"))), refused("[::ffff:127.0.0.1]:" + port));
    // localhost may name 127.0.0.1, ::1 or both: each is refused.
    EXPECT_THAT(error_of(fetch(server.url("/to-localhost"))),
                testing::AnyOf(refused(service), refused("[::1]:" + port)));
    EXPECT_EQ(local_service.request_count(), 0u);
    EXPECT_EQ(server.request_count(), 6u);

    // The service answers when it is the one named: the refusals were the rule's, not a dead port.
    ScopedEnv allowed{"BRIMEL_TEST_PREVIEW_HOST", service};
    EXPECT_EQ(value_of(local_service.url("/admin"), "title"), "Internal");
    EXPECT_EQ(local_service.request_count(), 1u);
}

}  // namespace
}  // namespace brimel::commands
