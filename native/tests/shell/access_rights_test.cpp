/*
 * Checks which shell operations a page may call and which addresses the opener takes. Granted keys
 * have the form plugin:module|operation; they are counted per module and then passed one by one
 * through the access check, so the list and the check have to agree. Refusals are compared with
 * their full text, which differs for a wrong window and for a foreign page. The opener rule stands
 * apart from the keys and is run over a table of addresses with their verdicts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "shell/access_rights.hpp"

namespace brimel::shell {
namespace {

TEST(AccessRights, GrantHoldsExactlyTheListedOperationsPerModule) {
    auto granted = granted_operations();
    // The per-module counts below add up to this total, so granting or withdrawing an operation
    // means changing both numbers.
    EXPECT_EQ(granted.size(), 109u);
    std::map<std::string, int> per_module;
    for (std::string_view key : granted) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        // In "plugin:window|hide" the bar is at 13, so substr(7, 13 - 7) yields "window"; 7 is the
        // length of "plugin:". The ASSERTs come first because a key with no bar or a shorter
        // prefix would make this arithmetic meaningless.
        size_t bar = key.find('|');
        ASSERT_NE(bar, std::string_view::npos) << key;
        ASSERT_EQ(key.find('|', bar + 1), std::string_view::npos) << key;
        per_module[std::string(key.substr(7, bar - 7))]++;
    }
    // Comparing whole maps also catches a module that is new or has lost its last operation, which
    // a check of single entries could miss.
    EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 7}, {"event", 4}, {"global-shortcut", 3}, {"image", 5},
                                                      {"menu", 22}, {"notification", 16}, {"path", 8},
                                                      {"resources", 1}, {"shell", 1}, {"tray", 11}, {"webview", 4},
                                                      {"window", 27}}));
    std::vector<std::string_view> unique(granted.begin(), granted.end());
    std::sort(unique.begin(), unique.end());
    // std::unique drops only equal neighbours, hence the sort before it. It returns the old end
    // exactly when nothing was dropped, that is, when no key is listed twice.
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    for (std::string_view key : granted) EXPECT_TRUE(check_plugin_access(key, "main", true)) << key;
}

TEST(AccessRights, ThePagesOwnOperationsAreAdmittedAndTheRestRefused) {
    for (std::string_view admitted : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|hide",
                                      "plugin:shell|open", "plugin:global-shortcut|register",
                                      "plugin:window|internal_toggle_maximize"}) {
        EXPECT_TRUE(check_plugin_access(admitted, "main", true)) << admitted;
    }
    // Many of these belong to modules that do have grants: hide is admitted for window while show
    // is not. A grant therefore covers one operation and never its whole module.
    for (std::string_view refused : {
             "plugin:window|show", "plugin:window|set_focus", "plugin:window|close", "plugin:window|minimize",
             "plugin:window|maximize", "plugin:window|center", "plugin:window|set_size",
             "plugin:window|set_always_on_top", "plugin:autostart|enable", "plugin:autostart|disable",
             "plugin:autostart|is_enabled", "plugin:updater|check", "plugin:updater|download_and_install",
             "plugin:stronghold|initialize", "plugin:stronghold|save_secret", "plugin:stronghold|get_store_record",
             "plugin:global-shortcut|register_all", "plugin:global-shortcut|unregister_all",
             "plugin:shell|execute", "plugin:shell|spawn", "plugin:shell|kill", "plugin:shell|stdin_write",
             "plugin:app|app_show", "plugin:app|set_app_theme", "plugin:webview|create_webview",
             "plugin:webview|set_webview_focus",
             // Only the whole key counts: no case folding, no prefixes, no own command names.
             "plugin:window|HIDE", "plugin:Window|hide", "plugin:window|hide ", "plugin:window|", "plugin:window",
             "plugin:", "plugin:window|hide|x", "plugin:|hide", "get_setting", "window|hide"}) {
        Status status = check_plugin_access(refused, "main", true);
        // ASSERT rather than EXPECT, because the next line reads error(), which has a meaning only
        // after a refusal.
        ASSERT_FALSE(status) << refused;
        EXPECT_EQ(status.error(), std::string(refused) + " not allowed on window main");
    }
}

TEST(AccessRights, AGrantedOperationIsRefusedOnAnotherWindowOrFromAForeignPage) {
    // The label has to equal "main" exactly: other case, a trailing space or a longer name is
    // refused. The label goes into the message as it came, so for "" the text ends with the space
    // after "window".
    for (std::string_view label : {"", "Main", "main ", "overlay", "main2"}) {
        Status status = check_plugin_access("plugin:window|hide", label, true);
        ASSERT_FALSE(status) << label;
        EXPECT_EQ(status.error(), "plugin:window|hide not allowed on window " + std::string(label));
    }
    // With the last argument false even "main" is refused. "overlay" would fail on its label too,
    // yet the expected text is the one about the page, so that reason takes precedence over the
    // window.
    for (std::string_view label : {"main", "overlay"}) {
        Status status = check_plugin_access("plugin:event|listen", label, false);
        ASSERT_FALSE(status) << label;
        EXPECT_EQ(status.error(), "plugin:event|listen not allowed from this page");
    }
}

TEST(AccessRights, OnlyPluginPrefixedNamesAreShellOperations) {
    EXPECT_TRUE(is_plugin_operation("plugin:window|hide"));
    // The bare prefix counts as a shell operation here although the access check refuses it: this
    // function looks at the start of the name and does not judge whether the operation exists or
    // is granted.
    EXPECT_TRUE(is_plugin_operation("plugin:"));
    EXPECT_FALSE(is_plugin_operation("get_setting"));
    EXPECT_FALSE(is_plugin_operation("Plugin:window|hide"));
    EXPECT_FALSE(is_plugin_operation(" plugin:window|hide"));
    EXPECT_FALSE(is_plugin_operation("plugin"));
}

TEST(AccessRights, OpenerTakesMailTelephoneAndWebAddressesStartingWithAWordCharacter) {
    struct Case {
        std::string_view url;
        bool accepted;
    } cases[] = {
        {"https://pellovara.app/brimel/download", true},
        {"http://example.com", true},
        {"https://a.b", true},
        {"https://ab", true},
        {"mailto:support@pellovara.app", true},
        {"tel:+33123456789", false},  // "+" is no word character
        {"tel:0123456789", true},
        {"https://127.0.0.1:8080/x", true},
        {"https://_x", true},
        // Too short: a word character and at least one more character after the scheme.
        {"https://a", false},
        {"mailto:a", false},
        {"https://", false},
        {"mailto:", false},
        // No word character right after the scheme.
        {"https://-example.com", false},
        {"https:///etc/passwd", false},
        {"https://\xc3\xa9t\xc3\xa9.fr", false},  // \w is ASCII only
        {"mailto: a@b", false},
        // Other schemes, other cases, other positions.
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"HTTPS://example.com", false},
        {"Mailto:a@b.c", false},
        {"httpx://example.com", false},
        {"https:/example.com", false},
        {" https://example.com", false},
        {"xhttps://example.com", false},
        {"", false},
        // The rule anchors only its start: what follows the first two characters is free, but "."
        // stops at a line break.
        {"https://ex ample", true},
        {"https://a\nb", false},
        {"https://ab\ncd", true},
    };
    // EXPECT lets the remaining rows run after a failure, and the brackets make an empty address
    // or a leading space visible in the output.
    for (const auto& c : cases) EXPECT_EQ(opener_accepts(c.url), c.accepted) << "[" << c.url << "]";
}

}  // namespace
}  // namespace brimel::shell
