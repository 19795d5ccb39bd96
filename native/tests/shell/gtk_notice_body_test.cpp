/*
 * Passes notice texts to notice_body_markup and compares the whole result, so a missed character
 * or a stray extra one fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gtk_notice_body.hpp"

namespace brimel::shell {
namespace {

TEST(NoticeBody, MarkupInTheTextShowsAsTyped) {
    struct Case {
        std::string text;
        std::string body;
    };
    // The ampersand in the link's address must come out as one entity, and the entities written
    // for the angle brackets must not be escaped again.
    const std::vector<Case> cases = {
        {"Snippet colle : Signature", "Snippet colle : Signature"},
        {"Snippet colle : <b>gras</b>", "Snippet colle : &lt;b&gt;gras&lt;/b&gt;"},
        {"<a href=\"https://x.test/?a=1&b=2\">lien</a>",
         "&lt;a href=&quot;https://x.test/?a=1&amp;b=2&quot;&gt;lien&lt;/a&gt;"},
        {"l'\u00e9t\u00e9 & <i>", "l&apos;\u00e9t\u00e9 &amp; &lt;i&gt;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(notice_body_markup(c.text), c.body) << c.text;
}

}  // namespace
}  // namespace brimel::shell
