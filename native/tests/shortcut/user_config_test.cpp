#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "shortcut/user_config.hpp"
#include "store/database.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/restricted.hpp"

namespace brimel::shortcut {
namespace {

using test::FakeApp;
namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::write_file;

fs::path config_file(const FakeApp& app) { return *app.folders().home / ".brimel" / "config.json"; }

TEST(UserConfigPath, IsUnderTheHomeFolderOrRelativeWithoutOne) {
    auto app = FakeApp::create();
    EXPECT_EQ(user_config_path(app->folders().home), *app->folders().home / ".brimel" / "config.json");

    auto dir = std::make_unique<test::TempDir>();
    platform::KnownFolders no_home;
    no_home.roaming_data = dir->path();
    no_home.temp = dir->path();
    auto conn = store::init_database_at(dir->path() / "brimel.db");
    ASSERT_TRUE(conn) << conn.error();
    FakeApp homeless(std::move(*conn), no_home, std::move(dir), std::make_unique<Runtime>(1, 1));
    EXPECT_EQ(user_config_path(homeless.folders().home), fs::path(".brimel/config.json"));
}

TEST(LoadGlobalShortcut, AnswersTheShortcutMemberOrTheDefault) {
    const std::string kDefault = "Control+Shift+Space";
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"an accelerator", R"({"shortcut":"Control+Alt+K"})", "Control+Alt+K"},
        {"blanks of JSON around the value", " \t\r\n{ \"shortcut\" : \"Alt+K\" }\r\n", "Alt+K"},
        {"the text is not trimmed", R"({"shortcut":"  Alt+K "})", "  Alt+K "},
        {"the empty text is an answer too", R"({"shortcut":""})", ""},
        {"further members are read past", R"({"theme":"dark","shortcut":"Super+V","n":[1,2]})", "Super+V"},
        {"escapes are decoded", R"({"shortcut":"Control+\u00e9"})", "Control+\xC3\xA9"},
        {"a number member", R"({"shortcut":5})", kDefault},
        {"a null member", R"({"shortcut":null})", kDefault},
        {"an object member", R"({"shortcut":{"key":"K"}})", kDefault},
        {"an array", R"(["Control+K"])", kDefault},
        {"a bare JSON string", R"("Control+K")", kDefault},
        {"an empty object", "{}", kDefault},
        {"an empty file", "", kDefault},
        {"text that is no JSON", "shortcut=Control+K", kDefault},
        {"something after the value", R"({"shortcut":"Alt+K"} x)", kDefault},
        {"two values", R"({"shortcut":"Alt+K"}{})", kDefault},
        {"a byte-order mark first", "\xEF\xBB\xBF{\"shortcut\":\"Alt+K\"}", kDefault},
        {"bytes that are no UTF-8", "{\"shortcut\":\"Alt+\xFF\"}", kDefault},
        {"a comment", "// mine\n{\"shortcut\":\"Alt+K\"}", kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        write_file(config_file(*app), c.bytes);
        EXPECT_EQ(load_global_shortcut(app->folders().home), c.expected);
        EXPECT_EQ(read_file(config_file(*app)), c.bytes) << "reading never writes";
    }
}

TEST(LoadGlobalShortcut, WithoutAFileAnswersTheDefaultAndCreatesNothing) {
    auto app = FakeApp::create();
    EXPECT_EQ(load_global_shortcut(app->folders().home), "Control+Shift+Space");
    EXPECT_FALSE(fs::exists(*app->folders().home / ".brimel"));

    // A folder where the file belongs reads as no file.
    fs::create_directories(config_file(*app));
    EXPECT_EQ(load_global_shortcut(app->folders().home), "Control+Shift+Space");
}

TEST(SaveGlobalShortcut, WritesTheSingleMemberCompactlyAndCreatesTheFolders) {
    auto app = FakeApp::create();
    ASSERT_FALSE(fs::exists(*app->folders().home));
    ASSERT_TRUE(save_global_shortcut(app->folders().home, "Control+Alt+K"));
    EXPECT_EQ(read_file(config_file(*app)), R"({"shortcut":"Control+Alt+K"})");
    EXPECT_EQ(load_global_shortcut(app->folders().home), "Control+Alt+K");
}

TEST(SaveGlobalShortcut, ReplacesTheWholeFileDroppingOtherMembers) {
    auto app = FakeApp::create();
    write_file(config_file(*app), "{\n  \"shortcut\": \"Alt+K\",\n  \"theme\": \"dark\",\n  \"padding\": \"" +
                                      std::string(200, 'x') + "\"\n}\n");
    ASSERT_EQ(load_global_shortcut(app->folders().home), "Alt+K");
    ASSERT_TRUE(save_global_shortcut(app->folders().home, "Super+V"));
    EXPECT_EQ(read_file(config_file(*app)), R"({"shortcut":"Super+V"})");
}

TEST(SaveGlobalShortcut, EscapesAsJsonAndReadsBackUnchanged) {
    struct Case {
        std::string accelerator;
        std::string file;
    };
    const Case cases[] = {
        {"Control+\"", R"({"shortcut":"Control+\""})"},
        {"Control+\\", R"({"shortcut":"Control+\\"})"},
        {"Control+/", R"({"shortcut":"Control+/"})"},
        {"a\nb\tc\x01", R"({"shortcut":"a\nb\tc\u0001"})"},
        {"Control+\xC3\xA9", "{\"shortcut\":\"Control+\xC3\xA9\"}"},
        {"", R"({"shortcut":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accelerator);
        auto app = FakeApp::create();
        ASSERT_TRUE(save_global_shortcut(app->folders().home, c.accelerator));
        EXPECT_EQ(read_file(config_file(*app)), c.file);
        EXPECT_EQ(load_global_shortcut(app->folders().home), c.accelerator);
    }
}

TEST(SaveGlobalShortcut, AFolderThatCannotBeMadeOrAFileThatCannotBeWrittenIsAnError) {
    {
        auto app = FakeApp::create();
        write_file(*app->folders().home / ".brimel", "a file where the folder belongs");
        auto saved = save_global_shortcut(app->folders().home, "Alt+K");
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().find(".brimel"), std::string::npos) << saved.error();
        EXPECT_EQ(read_file(*app->folders().home / ".brimel"), "a file where the folder belongs");
    }
    {
        auto app = FakeApp::create();
        fs::create_directories(config_file(*app));
        auto saved = save_global_shortcut(app->folders().home, "Alt+K");
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().find("config.json"), std::string::npos) << saved.error();
        EXPECT_EQ(saved.error(), "could not open " + config_file(*app).string() + ": " + std::strerror(EISDIR));
        EXPECT_TRUE(fs::is_directory(config_file(*app)));
        EXPECT_EQ(names_in(config_file(*app).parent_path()), std::set<std::string>{"config.json"});
    }
}

TEST(SaveGlobalShortcut, TheFileAndItsFolderAreTheUsersAloneUnderTheUsualUmask) {
    const test::ScopedUmask umask(022);
    for (bool made_before : {false, true}) {
        SCOPED_TRACE(made_before ? "folder and file there with wide modes" : "neither there");
        auto app = FakeApp::create();
        const fs::path file = config_file(*app);
        if (made_before) {
            write_file(file, R"({"shortcut":"Alt+K"})");
            fs::permissions(file.parent_path(), fs::perms(0755));
            fs::permissions(file, fs::perms(0644));
        }
        ASSERT_TRUE(save_global_shortcut(app->folders().home, "Super+V"));
        EXPECT_EQ(read_file(file), R"({"shortcut":"Super+V"})");
        EXPECT_EQ(test::mode_of(file), 0600u);
        EXPECT_EQ(test::mode_of(file.parent_path()), 0700u);
    }
}

TEST(SaveGlobalShortcut, ReplacesTheFileInOneStepSoAFailedSaveKeepsTheShortcutBefore) {
    auto app = FakeApp::create();
    const fs::path file = config_file(*app);
    write_file(file, R"({"shortcut":"Alt+K"})");
    const fs::path link = *app->folders().home / "old-config.json";
    fs::create_hard_link(file, link);

    ASSERT_TRUE(save_global_shortcut(app->folders().home, "Super+V"));
    EXPECT_EQ(read_file(file), R"({"shortcut":"Super+V"})");
    EXPECT_EQ(read_file(link), R"({"shortcut":"Alt+K"})") << "a new file took the name; the old one is not rewritten";
    EXPECT_EQ(test::mode_of(file), 0600u);

    // A write that stops short (here at a file size limit) leaves the saved shortcut whole.
    Status saved;
    {
        test::FileSizeLimit limit(8);
        saved = save_global_shortcut(app->folders().home, "Control+Alt+K");
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "could not write " + file.string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(read_file(file), R"({"shortcut":"Super+V"})");
    EXPECT_EQ(load_global_shortcut(app->folders().home), "Super+V");
    EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{"config.json"}) << "no temporary file is left";
}

TEST(SaveGlobalShortcut, WithoutAHomeFolderUsesTheCurrentFolder) {
    auto dir = std::make_unique<test::TempDir>();
    const fs::path where = dir->path();
    platform::KnownFolders no_home;
    no_home.roaming_data = where / "data";
    no_home.temp = where;
    auto conn = store::init_database_at(where / "data" / "brimel.db");
    ASSERT_TRUE(conn) << conn.error();
    FakeApp homeless(std::move(*conn), no_home, std::move(dir), std::make_unique<Runtime>(1, 1));

    const fs::path before = fs::current_path();
    fs::current_path(where);
    const auto saved = save_global_shortcut(homeless.folders().home, "Alt+K");
    const auto loaded = load_global_shortcut(homeless.folders().home);
    fs::current_path(before);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(loaded, "Alt+K");
    EXPECT_EQ(read_file(where / ".brimel" / "config.json"), R"({"shortcut":"Alt+K"})");
}

}  // namespace
}  // namespace brimel::shortcut
