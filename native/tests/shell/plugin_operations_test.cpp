/*
 * Drives run_plugin_operation with command names and JSON arguments as a page would send them, and
 * checks both the answer and the side effects. Calls go through Shell, which joins a real
 * PageListeners to a recorder standing in for the window and opener operations. Successful answers
 * are JSON text, errors are plain messages. Most cases build a fresh Shell so that ids and
 * recorded calls start from nothing; the listen test keeps one, because its ids depend on the
 * order of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/plugin_operations.hpp"

namespace brimel::shell {
namespace {

// Notes every call before it succeeds or fails, so a test can tell a refusal made ahead of the
// operation (no entry) from a failure the operation itself reported (an entry and an error).
class RecordedOperations : public ShellOperations {
public:
    Status hide_window(std::string_view label) override {
        calls.push_back("hide " + std::string(label));
        // The text has to match what the hide test expects, since that test checks that the
        // message reaches the page unchanged.
        if (label != "main") return fail("window \"" + std::string(label) + "\" not found");
        return {};
    }
    Status open_external(const std::string& address) override {
        calls.push_back("open " + address);
        if (!open_error.empty()) return fail(open_error);
        return {};
    }
    std::vector<std::string> calls;
    // While this is empty, opening succeeds; any other text is handed back as the failure.
    std::string open_error;
};

// Both halves count: the grant test changes the label in one row and the flag in others, and
// either change alone gets the call refused.
constexpr PageCaller kOwnPage{"main", true};

// The listeners and the recorder live as long as the object, so later calls on one Shell see what
// earlier calls registered.
struct Shell {
    PageListeners listeners;
    RecordedOperations ops;
    Result<std::string> call(std::string_view name, const char* args_json, PageCaller caller = kOwnPage) {
        return run_plugin_operation(name, SortedJson::parse(args_json), caller, listeners, ops);
    }
};

TEST(PluginOperations, OutsideTheGrantNothingRuns) {
    // The first nine rows fail by their name even for the application's own page. The last four
    // use operations that do work for kOwnPage in other tests, so only the caller can be the
    // reason for the refusal.
    const struct {
        const char* name;
        const char* args;
        PageCaller caller;
    } cases[] = {
        {"plugin:window|show", R"({"label":"main"})", kOwnPage},
        {"plugin:window|set_focus", R"({"label":"main"})", kOwnPage},
        {"plugin:window|close", R"({"label":"main"})", kOwnPage},
        {"plugin:autostart|enable", "{}", kOwnPage},
        {"plugin:updater|check", "{}", kOwnPage},
        {"plugin:stronghold|save", "{}", kOwnPage},
        {"plugin:global-shortcut|unregister_all", "{}", kOwnPage},
        {"plugin:shell|execute", R"({"program":"sh"})", kOwnPage},
        {"plugin:shell|spawn", R"({"program":"sh"})", kOwnPage},
        {"plugin:window|hide", R"({"label":"main"})", PageCaller{"other", true}},
        {"plugin:window|hide", R"({"label":"main"})", PageCaller{"main", false}},
        {"plugin:shell|open", R"({"path":"https://example.org"})", PageCaller{"main", false}},
        {"plugin:event|listen", R"({"event":"clip-added","handler":1})", PageCaller{"main", false}},
    };
    for (const auto& c : cases) {
        Shell shell;
        auto r = shell.call(c.name, c.args, c.caller);
        EXPECT_FALSE(r) << c.name << " from " << c.caller.window_label << (c.caller.own_page ? "" : " (foreign page)");
        EXPECT_TRUE(shell.ops.calls.empty()) << c.name;
        // A refused listen must leave no registration behind, not merely return an error.
        EXPECT_TRUE(shell.listeners.targets("clip-added").empty()) << c.name;
    }
}

TEST(PluginOperations, TheApplicationsNameVersionAndIdentifierComeFromItsConfiguration) {
    const AppConfig config = build_app_context();
    struct Case {
        const char* name;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"plugin:app|version", config.version},
        {"plugin:app|name", config.product_name},
        {"plugin:app|identifier", config.identifier},
    };
    for (const auto& c : cases) {
        Shell shell;
        auto r = shell.call(c.name, "{}");
        // A failed result has no value, so the test has to stop here before the next line reads
        // it.
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        // The answer is a JSON string with its quotes. Plain joining is enough only while the
        // values hold nothing that JSON would escape.
        EXPECT_EQ(*r, "\"" + c.value + "\"") << c.name;
        EXPECT_TRUE(shell.ops.calls.empty());
    }
    // The loop compares the answers with the configuration and would not notice a wrong
    // configuration. These literals pin the values themselves, so a new version number has to be
    // entered here too.
    EXPECT_EQ(config.version, "1.5.1");
    EXPECT_EQ(config.product_name, "Brimel");
    EXPECT_EQ(config.identifier, "com.pellovara.brimel");
}

// The exact message is compared because a bare failure would look the same as a name outside the
// grant. The arguments are empty, so the missing support has to be reported ahead of any complaint
// about them.
TEST(PluginOperations, GrantedButNotBuiltHereSaysSo) {
    for (const char* name : {"plugin:app|bundle_type", "plugin:event|emit", "plugin:global-shortcut|register",
                             "plugin:window|is_visible", "plugin:tray|set_tooltip", "plugin:notification|notify"}) {
        Shell shell;
        auto r = shell.call(name, "{}");
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "\"" + std::string(name) + "\" is not supported by this shell");
        EXPECT_TRUE(shell.ops.calls.empty());
    }
}

TEST(PluginOperations, ListenAndUnlistenKeepThePageListeners) {
    Shell shell;
    auto first = shell.call("plugin:event|listen", R"({"event":"clip-added","target":{"kind":"Any"},"handler":7})");
    auto second = shell.call("plugin:event|listen", R"({"event":"clip-added","target":{"kind":"Any"},"handler":8})");
    auto other = shell.call("plugin:event|listen", R"({"event":"navigate-to-settings","handler":9})");
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(*first, "1");
    EXPECT_EQ(*second, "2");
    // One counter serves all events: the first listener of navigate-to-settings gets 3, not 1.
    EXPECT_EQ(*other, "3");

    // Reads the listener table itself, since the answers to unlisten are "null" whether or not
    // something was removed.
    auto callbacks = [&](const std::string& event) {
        std::vector<int64_t> out;
        for (auto t : shell.listeners.targets(event)) out.push_back(t.callback_id);
        return out;
    };
    EXPECT_EQ(callbacks("clip-added"), (std::vector<int64_t>{7, 8}));

    // An id of another event, or one never given, changes nothing.
    EXPECT_EQ(shell.call("plugin:event|unlisten", R"({"event":"clip-added","eventId":3})").value_or("?"), "null");
    EXPECT_EQ(shell.call("plugin:event|unlisten", R"({"event":"clip-added","eventId":99})").value_or("?"), "null");
    // Id 3 was passed above together with clip-added, so its real owner must still be registered.
    EXPECT_EQ(callbacks("navigate-to-settings"), (std::vector<int64_t>{9}));
    // Id 1 is the listener with callback 7, which leaves only callback 8.
    EXPECT_EQ(shell.call("plugin:event|unlisten", R"({"event":"clip-added","eventId":1})").value_or("?"), "null");
    EXPECT_EQ(callbacks("clip-added"), (std::vector<int64_t>{8}));

    shell.listeners.clear();
    EXPECT_TRUE(callbacks("clip-added").empty());
    // Three ids were given before the clear, so the next is 4. An id kept from the old document
    // therefore cannot match a new listener.
    EXPECT_EQ(shell.call("plugin:event|listen", R"({"event":"clip-added","handler":1})").value_or("?"), "4")
        << "ids are not reused after a new document";
}

TEST(PluginOperations, MalformedArgumentsAreRefused) {
    // Two handler rows are numbers and still refused: 1.5 is not whole, and 18446744073709551615
    // is 2^64 - 1, beyond the int64_t that holds a callback id. Event names that are empty, hold a
    // blank or contain a quote are refused as well.
    const struct {
        const char* name;
        const char* args;
    } cases[] = {
        {"plugin:event|listen", R"({"handler":1})"},
        {"plugin:event|listen", R"({"event":"clip-added"})"},
        {"plugin:event|listen", R"({"event":"clip-added","handler":"1"})"},
        {"plugin:event|listen", R"({"event":"clip-added","handler":1.5})"},
        {"plugin:event|listen", R"({"event":"clip-added","handler":18446744073709551615})"},
        {"plugin:event|listen", R"({"event":"","handler":1})"},
        {"plugin:event|listen", R"({"event":"clip added","handler":1})"},
        {"plugin:event|listen", R"({"event":"x');alert(1);('","handler":1})"},
        {"plugin:event|listen", "[]"},
        {"plugin:event|unlisten", R"({"event":"clip-added"})"},
        {"plugin:window|hide", "{}"},
        {"plugin:window|hide", R"({"label":1})"},
        {"plugin:shell|open", "{}"},
        {"plugin:shell|open", R"({"path":null})"},
    };
    for (const auto& c : cases) {
        Shell shell;
        EXPECT_FALSE(shell.call(c.name, c.args)) << c.name << " " << c.args;
        EXPECT_TRUE(shell.ops.calls.empty()) << c.name << " " << c.args;
        EXPECT_TRUE(shell.listeners.targets("clip-added").empty()) << c.name << " " << c.args;
    }
}

// The label is not judged before the operation: both calls reach the recorder, and the second
// fails there with the recorder's own message.
TEST(PluginOperations, HideNamesOnlyTheWindowMain) {
    Shell shell;
    EXPECT_EQ(shell.call("plugin:window|hide", R"({"label":"main"})").value_or("?"), "null");
    auto other = shell.call("plugin:window|hide", R"({"label":"settings"})");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "window \"settings\" not found");
    EXPECT_EQ(shell.ops.calls, (std::vector<std::string>{"hide main", "hide settings"}));
}

TEST(PluginOperations, OpenHandsOnlyTheOpenersAddressesToTheSystem) {
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/download", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"tel:0123456789", true},
        {"ftp://example.org/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"mailto:", false},
        {"brimel://localhost/index.html", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Shell shell;
        // Building the JSON in code gets the quoting right for whatever address a row holds. The
        // temporary string from dump lives until the call returns, so its pointer stays valid.
        auto r = shell.call("plugin:shell|open", SortedJson{{"path", c.address}}.dump().c_str());
        EXPECT_EQ(r.has_value(), c.opened) << c.address;
        EXPECT_EQ(shell.ops.calls.size(), c.opened ? 1u : 0u) << c.address;
    }
    // This address passes the check, so the error can only come from the opener, and its text must
    // arrive unaltered.
    Shell failing;
    failing.ops.open_error = "no handler for https";
    auto r = failing.call("plugin:shell|open", R"({"path":"https://example.org"})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no handler for https");
}

}  // namespace
}  // namespace brimel::shell
