/*
 * Checks what the page scheme serves and where a page may navigate. serve_page_request is compared
 * with the embedded asset table and its lookup, so the tests follow whatever files are built in.
 * Every response, found or not, must carry the same protective headers. The address tests then
 * separate the application's own origin from lookalikes, and the navigation tests build on that
 * distinction to allow, refuse or hand over to the system.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/embedded_assets.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/scheme_responses.hpp"

namespace brimel::shell {
namespace {

// Names are compared with their letter case, and the first match wins. An absent header gives a
// visible marker, which keeps it apart from one that is present but empty.
std::string header(const SchemeResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<absent>";
}

// The policy is compared as one whole string, so a change to any directive, or to their order, has
// to be repeated here.
void expect_protected(const SchemeResponse& r, const std::string& what) {
    EXPECT_EQ(header(r, "Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: https:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
              "frame-ancestors 'none'")
        << what;
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << what;
}

TEST(PageScheme, ServesEveryEmbeddedFileDecodedAndTyped) {
    // With an empty table the loop would pass without checking anything.
    ASSERT_FALSE(embedded_asset_table().empty());
    for (const auto& asset : embedded_asset_table()) {
        const std::string path(asset.path);
        auto r = serve_page_request("localhost", path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, lookup_asset(path).value_or("<missing>")) << path;
        EXPECT_EQ(r.content_type, content_type_for_path(path)) << path;
        expect_protected(r, path);
    }
}

TEST(PageScheme, AnythingElseIsNotFound) {
    // The later substr(1) calls drop the path's leading slash, so "/./" and "/../" do not produce
    // a double one.
    const std::string some(embedded_asset_table().front().path);
    std::string upper = some;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Several rows would lead to the existing file if case were ignored or dots and slashes were
    // tidied up. Only the exact path on the host localhost may be served.
    const struct {
        const char* host;
        std::string path;
    } cases[] = {
        {"localhost", "/favicon.svg"},
        {"localhost", "/"},
        {"localhost", ""},
        {"localhost", upper},
        {"localhost", some + "/"},
        {"localhost", "/./" + some.substr(1)},
        {"localhost", "/../" + some.substr(1)},
        {"example.org", some},
        {"", some},
    };
    for (const auto& c : cases) {
        auto r = serve_page_request(c.host, c.path);
        EXPECT_EQ(r.status, 404) << c.host << " " << c.path;
        EXPECT_EQ(r.reason, "Not Found");
        expect_protected(r, c.path);
    }
}

TEST(PageScheme, WindowUrlAndOwnAddresses) {
    EXPECT_EQ(page_address("index.html"), "brimel://localhost/index.html");
    EXPECT_EQ(page_address("/index.html"), "brimel://localhost/index.html");
    const struct {
        const char* address;
        bool own;
    } cases[] = {
        {"brimel://localhost/index.html", true},
        {"brimel://localhost/index.html?x=1#top", true},
        {"brimel://localhost.example.org/index.html", false},
        {"brimel://localhost:8080/index.html", false},
        {"brimel://evil/index.html", false},
        {"https://localhost/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_page_address(c.address), c.own) << c.address;
}

TEST(NavigationPolicy, OnlyOurOriginLoadsHereAndFollowedWebLinksGoToTheOpener) {
    using V = NavigationVerdict;
    const struct {
        const char* address;
        bool new_window;
        bool link;
        NavigationVerdict verdict;
    } cases[] = {
        {"brimel://localhost/index.html", false, false, V::Allow},
        {"brimel://localhost/index.html?x=1", false, true, V::Allow},
        {"blob:brimel://localhost/5f1c7a", false, true, V::Allow},
        {"brimel://localhost/index.html", true, true, V::Refuse},
        {"https://example.org/download", false, true, V::OpenExternally},
        {"http://example.org", true, true, V::OpenExternally},
        {"https://example.org", false, false, V::Refuse},  // a script sending the page away
        {"https://example.org", true, false, V::Refuse},   // window.open
        {"https://", false, true, V::Refuse},
        {"mailto:someone@example.org", false, true, V::Refuse},
        {"file:///home/user/dropped.txt", false, false, V::Refuse},
        {"file:///home/user/page.html", false, true, V::Refuse},
        {"data:text/html,<p>x</p>", false, true, V::Refuse},
        {"blob:https://example.org/1", false, true, V::Refuse},
        {"about:blank", false, false, V::Refuse},
        {"javascript:alert(1)", false, true, V::Refuse},
        {"brimel://evil/index.html", false, true, V::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation({c.address, c.new_window, c.link}), c.verdict)
            << c.address << (c.new_window ? " (new window)" : "") << (c.link ? " (link)" : "");
}

}  // namespace
}  // namespace brimel::shell
