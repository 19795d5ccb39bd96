#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/shortcut.hpp"
#include "support/dispatch.hpp"
#include "support/files.hpp"
#include "support/fake_app.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;
using test::FakeApp;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using Calls = std::vector<std::string>;

fs::path config_file(const FakeApp& app) { return *app.folders().home / ".brimel" / "config.json"; }

Result<std::string> set_shortcut(FakeApp& app, const std::string& shortcut) {
    return call(app, "set_global_shortcut", {{"shortcut", shortcut}});
}

TEST(GetGlobalShortcut, AnswersTheFilesAcceleratorNotTheRegisteredOne) {
    auto app = FakeApp::create();
    EXPECT_EQ(call(*app, "get_global_shortcut").value(), "\"Control+Shift+Space\"");
    EXPECT_FALSE(fs::exists(*app->folders().home / ".brimel")) << "reading creates nothing";

    write_file(config_file(*app), R"({"shortcut":"Alt+\"K\"","theme":"dark"})");
    EXPECT_EQ(call(*app, "get_global_shortcut").value(), R"("Alt+\"K\"")");
    EXPECT_TRUE(app->fake_shortcuts().calls().empty());
}

TEST(SetGlobalShortcut, UnregistersAllThenRegistersThenSaves) {
    auto app = FakeApp::create();
    write_file(config_file(*app), R"({"shortcut":"Control+Shift+Space","theme":"dark"})");
    ASSERT_TRUE(app->fake_shortcuts().register_shortcut("Control+Shift+Space"));

    EXPECT_EQ(set_shortcut(*app, "Control+Alt+K").value(), "null");
    EXPECT_EQ(app->fake_shortcuts().calls(),
              (Calls{"register Control+Shift+Space", "unregister_all", "register Control+Alt+K"}));
    EXPECT_EQ(app->fake_shortcuts().registered(), Calls{"Control+Alt+K"});
    EXPECT_EQ(read_file(config_file(*app)), R"({"shortcut":"Control+Alt+K"})");
    EXPECT_EQ(call(*app, "get_global_shortcut").value(), "\"Control+Alt+K\"");
}

TEST(SetGlobalShortcut, HandsTheTextOnUnchangedAndCreatesTheFolder) {
    auto app = FakeApp::create();
    EXPECT_EQ(set_shortcut(*app, " control+k ").value(), "null");
    EXPECT_EQ(app->fake_shortcuts().registered(), Calls{" control+k "});
    EXPECT_EQ(read_file(config_file(*app)), R"({"shortcut":" control+k "})");
}

TEST(SetGlobalShortcut, EachFailureAnswersItsTextAndLeavesWhatTheEarlierStepsDid) {
    struct Case {
        const char* what;
        bool fail_unregister;
        bool refuse_new;
        bool block_folder;
        std::string error;
        Calls registered_after;
        std::string file_after;  // of the saved accelerator's file; empty: no file
    };
    const std::string kOld = R"({"shortcut":"Control+Shift+Space"})";
    const Case cases[] = {
        {"unregistering fails: nothing else is done", true, false, false, "the service is gone",
         {"Control+Shift+Space"}, kOld},
        {"registering fails: no shortcut is left and the file keeps the old one", false, true, false,
         "the shortcut \"Control+Alt+K\" is already taken by another program", {}, kOld},
        {"saving fails: the new shortcut stays registered for this run", false, false, true, "", {"Control+Alt+K"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        auto& shortcuts = app->fake_shortcuts();
        if (c.block_folder) {
            write_file(*app->folders().home / ".brimel", "a file where the folder belongs");
        } else {
            write_file(config_file(*app), kOld);
        }
        ASSERT_TRUE(shortcuts.register_shortcut("Control+Shift+Space"));
        if (c.fail_unregister) shortcuts.fail_unregister("the service is gone");
        if (c.refuse_new) shortcuts.refuse("Control+Alt+K", "the shortcut \"Control+Alt+K\" is already taken by another program");

        const auto answer = set_shortcut(*app, "Control+Alt+K");
        ASSERT_FALSE(answer) << *answer;
        if (c.error.empty()) {
            EXPECT_NE(answer.error().find(".brimel"), std::string::npos) << answer.error();
        } else {
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(shortcuts.registered(), c.registered_after);
        if (c.block_folder) {
            EXPECT_EQ(read_file(*app->folders().home / ".brimel"), "a file where the folder belongs");
        } else {
            EXPECT_EQ(read_file(config_file(*app)), c.file_after);
        }
        EXPECT_EQ(call(*app, "get_global_shortcut").value(), "\"Control+Shift+Space\"");
    }
}

TEST(SetGlobalShortcut, NeedsItsTextArgument) {
    auto app = FakeApp::create();
    EXPECT_EQ(error_of(call(*app, "set_global_shortcut")), "command \"set_global_shortcut\": missing required key \"shortcut\"");
    EXPECT_TRUE(app->fake_shortcuts().calls().empty());
}

TEST(RegisterGlobalShortcutAtStart, RegistersTheFilesAcceleratorWithoutUnregistering) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::string accelerator;
        bool refused;
        std::string line;
    };
    const Case cases[] = {
        {"no file: the default", std::nullopt, "Control+Shift+Space", false, ""},
        {"the file's accelerator", R"({"shortcut":"Super+V"})", "Super+V", false, ""},
        {"a refused empty text", R"({"shortcut":""})", "", true,
         "[shortcut] Failed to register : not a key combination\n"},
        {"a refused combination", R"({"shortcut":"Control+Alt+K"})", "Control+Alt+K", true,
         "[shortcut] Failed to register Control+Alt+K: not a key combination\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        if (c.file) write_file(config_file(*app), *c.file);
        if (c.refused) app->fake_shortcuts().refuse(c.accelerator, "not a key combination");

        testing::internal::CaptureStderr();
        register_global_shortcut_at_start(*app);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);

        EXPECT_EQ(app->fake_shortcuts().calls(), Calls{"register " + c.accelerator});
        EXPECT_EQ(app->fake_shortcuts().registered(), c.refused ? Calls{} : Calls{c.accelerator});
        if (c.file) {
            EXPECT_EQ(read_file(config_file(*app)), *c.file) << "the file is left as it was";
        } else {
            EXPECT_FALSE(fs::exists(*app->folders().home / ".brimel"));
        }
    }
}

TEST(Autostart, SetThenGetFollowsTheService) {
    auto app = FakeApp::create();
    EXPECT_EQ(call(*app, "get_autostart").value(), "false");
    EXPECT_EQ(call(*app, "set_autostart", {{"enabled", true}}).value(), "null");
    EXPECT_EQ(call(*app, "get_autostart").value(), "true");
    EXPECT_EQ(call(*app, "set_autostart", {{"enabled", true}}).value(), "null");
    EXPECT_EQ(call(*app, "get_autostart").value(), "true");
    EXPECT_EQ(call(*app, "set_autostart", {{"enabled", false}}).value(), "null");
    EXPECT_EQ(call(*app, "get_autostart").value(), "false");
}

TEST(Autostart, AServiceFailureReadsAsOffAndFailsTheChange) {
    auto app = FakeApp::create();
    ASSERT_TRUE(app->fake_autostart().enable());
    app->fake_autostart().fail_with("the autostart folder is not writable");
    EXPECT_EQ(call(*app, "get_autostart").value(), "false");
    EXPECT_EQ(error_of(call(*app, "set_autostart", {{"enabled", false}})), "the autostart folder is not writable");
    EXPECT_EQ(error_of(call(*app, "set_autostart", {{"enabled", true}})), "the autostart folder is not writable");
    app->fake_autostart().fail_with(std::nullopt);
    EXPECT_EQ(call(*app, "get_autostart").value(), "true") << "the failed disable changed nothing";
    EXPECT_EQ(error_of(call(*app, "set_autostart", {{"enabled", "yes"}})).rfind("invalid value for key \"enabled\"", 0), 0u);
}

}  // namespace
}  // namespace brimel::commands
